// End to end: a database that a newer installer has already upgraded stops the run before
// anything is touched: the product keeps running, its tools stay, and the database and the older
// installation's folder are left byte for byte.
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>

#include <filesystem>
#include <map>
#include <string>

#include "bundle/sha256.h"
#include "installer_copy.h"
#include "member_database.h"
#include "named_process.h"
#include "product_databases.h"
#include "sandbox.h"
#include "sql_data/variants.h"

namespace {

namespace fs = std::filesystem;
using test_support::NamedProcess;
using test_support::read_file;
using test_support::Sandbox;
using test_support::write_file;

const std::string INSTALLER = INSTALLER_PROGRAM;
const std::string SOURCE_DIR = INSTALLER_SOURCE_DIR;
const std::string PROCESS_NAME(sql_data::PROCESS_NAME);

std::string sha256_of(const std::string& file) {
    bundle::Sha256 digest;
    digest.update(read_file(file));
    return bundle::to_hex(digest.finish());
}

// Every file under folder (recursively) but the install logs, by path, with the SHA-256 of its
// bytes.
std::map<std::string, std::string> files_under(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().parent_path().filename() != "logs") {
            files[entry.path().string()] = sha256_of(entry.path().string());
        }
    }
    return files;
}

TEST(DatabaseRevisionCheck, ADatabaseOfANewerInstallerStopsTheRunBeforeAnythingIsTouched) {
    // Made by an installer run of its own, which would stop the product started below.
    const std::string at_head = test_support::product_database();
    Sandbox sandbox;
    const fs::path helpers = sandbox.path("helpers");
    fs::create_directories(helpers);
    NamedProcess product(helpers, PROCESS_NAME + "-still-working");

    // The tools a newer installer put in place.
    const std::string installation_folder =
        sandbox.program_files() + "/" + std::string(sql_data::APP_NAME_SIMPLE);
    for (const auto& tool : test_support::payload_tool_files()) {
        write_file(installation_folder + "/" + tool, "the newer installer's " + tool);
    }
    // The data-folder database at a revision this installer does not know.
    const std::string database = sandbox.data_folder() + "/database.db";
    write_file(database, at_head);
    SQLite::Database(database, SQLite::OPEN_READWRITE)
        .exec("UPDATE alembic_version SET version_num = 'ffffffffffff'");
    // And an older installation's folder that a run going on would remove.
    write_file(sandbox.old_installation_folder() + "/database.db",
               test_support::database_bytes("old", false));
    write_file(sandbox.old_installation_folder() + "/settings.ini", "older installation's");

    // Only the tools: the data layer sets its own database down in the folder at start-up.
    const auto tool_files = [&] {
        std::map<std::string, std::string> files;
        for (const auto& tool : test_support::payload_tool_files()) {
            files[tool] = sha256_of(installation_folder + "/" + tool);
        }
        return files;
    };
    const auto tools = tool_files();
    const auto data = files_under(sandbox.data_folder());
    const auto old = files_under(sandbox.old_installation_folder());

    const auto result = sandbox.run(INSTALLER, SOURCE_DIR);

    EXPECT_EQ(result.exit_status, 1) << result.out << result.err;
    EXPECT_NE(result.out.find("\nDatabase '" + database +
                              "' is at revision 'ffffffffffff', which this installer does not "
                              "know; nothing was changed: run the newest installer.\n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.err.find("❌ Database Is Newer Than This Installer"), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("❌ Installation Failed"), std::string::npos) << result.err;
    EXPECT_EQ(result.out.find("Killing process"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("Installing"), std::string::npos) << result.out;
    EXPECT_TRUE(product.running());

    EXPECT_EQ(tool_files(), tools);
    EXPECT_FALSE(
        fs::exists(installation_folder + "/" + std::string(sql_data::APP_NAME_SIMPLE) + "-APP"))
        << "the setup program did not run";
    EXPECT_EQ(files_under(sandbox.data_folder()), data);
    EXPECT_EQ(files_under(sandbox.old_installation_folder()), old);
}

}  // namespace
