// A fake platform with a complete stand-in payload beside the installer's program, and the
// helpers the installer's unit tests share.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bundle/bundle_reader.h"
#include "fake_platform.h"
#include "installer/application_installer.h"
#include "sql_data/orm/registry.h"

namespace test_support {

inline constexpr const char* TEST_MASTER_PIN = "1234";
inline constexpr const char* TEST_KDF_SALT = "development-only-kdf-salt27";

// The registry the installer holds at run time: the four measurement tables and core_software.
const sql_data::orm::Registry& installer_registry();

class InstallerTest : public ::testing::Test {
  protected:
    // The payload lies beside the installer's program; the working directory is the project
    // root, which holds the shipped alembic.ini and alembic/.
    InstallerTest();

    // Writes one stand-in payload tool file beside the installer's program.
    void write_payload_file(const std::string& name);
    // The payload beside the installer's program as an unpacked bundle hands it over: the
    // manifest records each of `names` with the SHA-256 of what the file holds now.
    bundle::BundledPayload bundled_payload(const std::vector<std::string>& names) const;
    // The banner and title line that every run starts with.
    static std::string banner();
    installer::ApplicationInstaller& installer();

    FakePlatform platform;

  private:
    std::unique_ptr<installer::ApplicationInstaller> installer_;
};

}  // namespace test_support
