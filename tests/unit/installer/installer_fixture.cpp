// Shared fixture of the installer's unit tests; see installer_fixture.h.
#include "installer_fixture.h"

#include "bundle/sha256.h"
#include "sql_data/models/core_software.h"
#include "sql_data/models/members.h"
#include "sql_data/models/tests_energy.h"
#include "sql_data/models/tests_primary.h"
#include "sql_data/models/tests_segmental.h"
#include "sql_data/variants.h"

namespace test_support {

const sql_data::orm::Registry& installer_registry() {
    static const sql_data::orm::Registry registry = [] {
        sql_data::orm::Registry base;
        sql_data::orm::register_model<sql_data::Member>(base);
        sql_data::orm::register_model<sql_data::TestPrimary>(base);
        sql_data::orm::register_model<sql_data::TestEnergy>(base);
        sql_data::orm::register_model<sql_data::TestSegmental>(base);
        sql_data::orm::register_model<sql_data::CoreSoftwareModel>(base);
        return base;
    }();
    return registry;
}

InstallerTest::InstallerTest() {
    platform.working_directory = INSTALLER_SOURCE_DIR;
    for (const char* name : {"sqlite3.exe", "sqlite3_analyzer.exe", "sqldiff.exe", "kelmapi.exe",
                             "PDFtoPrinter.exe"}) {
        write_payload_file(name);
    }
}

void InstallerTest::write_payload_file(const std::string& name) {
    write_file(platform.root("payload/" + name), "stand-in " + name);
}

bundle::BundledPayload InstallerTest::bundled_payload(const std::vector<std::string>& names) const {
    bundle::BundledPayload payload{platform.root("payload"), {}};
    for (const std::string& name : names) {
        bundle::Sha256 digest;
        digest.update(read_file(platform.root("payload/" + name)));
        payload.manifest.add(name, digest.finish());
    }
    return payload;
}

std::string InstallerTest::banner() {
    std::string text;
    for (const auto line : sql_data::ASCII_ART) {
        text += std::string(line) + "\n";
    }
    return text + std::string(sql_data::APP_NAME) + " Installer © 2026\n";
}

installer::ApplicationInstaller& InstallerTest::installer() {
    if (!installer_) {
        installer_ = std::make_unique<installer::ApplicationInstaller>(
            platform, TEST_MASTER_PIN, TEST_KDF_SALT, installer_registry());
    }
    return *installer_;
}

}  // namespace test_support
