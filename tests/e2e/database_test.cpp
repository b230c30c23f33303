// End to end: the data-folder database through whole runs of the built installer: a fresh
// database with its reset PIN, a later run, and a data file that is not a database.
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>

#include <filesystem>
#include <regex>

#include "deployment_settings.h"
#include "migrations/script_directory.h"
#include "sandbox.h"

namespace {

using test_support::read_file;
using test_support::Sandbox;
using test_support::write_file;

const std::string INSTALLER = INSTALLER_PROGRAM;
const std::string SOURCE_DIR = INSTALLER_SOURCE_DIR;

// Where the sandboxed installer puts the data-folder database, under the sandbox's app data.
std::string database_of(const Sandbox& sandbox) {
    return sandbox.app_data() + "/Kelmtemp/database.db";
}

// Only backups directly in the folder count; the iterator throws if the folder does not exist.
std::vector<std::string> backups_of(const Sandbox& sandbox) {
    std::vector<std::string> backups;
    for (const auto& entry :
         std::filesystem::directory_iterator(sandbox.app_data() + "/Kelmtemp")) {
        if (entry.path().extension() == ".bak") {
            backups.push_back(entry.path().string());
        }
    }
    return backups;
}

// Decrypts a token with Python's own Fernet implementation, the key derived there from the
// master PIN and the salt, as the main application does.
std::optional<std::string> decrypt_elsewhere(const Sandbox& sandbox, const std::string& token) {
    // The script exits 77 when the cryptography package is missing, so that the caller can tell a
    // missing package from a failed decryption.
    const std::string script = sandbox.path("decrypt.py");
    write_file(script,
               "import base64, sys\n"
               "try:\n"
               "    from cryptography.fernet import Fernet\n"
               "    from cryptography.hazmat.primitives import hashes\n"
               "    from cryptography.hazmat.primitives.kdf.pbkdf2 import PBKDF2HMAC\n"
               "except ImportError:\n"
               "    sys.exit(77)\n"
               "pin, salt, token = sys.argv[1:4]\n"
               "kdf = PBKDF2HMAC(algorithm=hashes.SHA256(), length=32, salt=salt.encode(), "
               "iterations=100000)\n"
               "key = base64.urlsafe_b64encode(kdf.derive(pin.encode()))\n"
               "print(Fernet(key).decrypt(token.encode()).decode(), end='')\n");
    // Without python3 the check cannot be made; the caller skips it.
    if (!std::filesystem::exists("/usr/bin/python3")) {
        return std::nullopt;
    }
    const auto result = sandbox.run(
        "/usr/bin/python3", sandbox.path(),
        {script, deployment_settings::MASTER_PIN, deployment_settings::KDF_SALT, token});
    if (result.exit_status == 77) {
        return std::nullopt;
    }
    EXPECT_EQ(result.exit_status, 0) << result.err;
    // The script prints the plaintext with no newline, so stdout is exactly the decrypted PIN.
    return result.out;
}

TEST(DatabaseRuns, AFreshRunMigratesToHeadAndStoresAResetPinOnlyAsAToken) {
    Sandbox sandbox;
    const auto result = sandbox.run(INSTALLER, SOURCE_DIR);
    ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
    // The stage's lines must appear together and in this order; a fresh run finds no database and
    // no alembic_version, so every migration is applied.
    EXPECT_NE(result.out.find("Installing Database ...\n"
                              "   No database found to check encryption status.\n"
                              "The alembic_version table does not exist, applying all migrations.\n"
                              "   Migrating Database...\n"
                              "   Checking reset pin in database...\n"
                              "Done!\n"),
              std::string::npos)
        << result.out;

    SQLite::Database db(database_of(sandbox));
    EXPECT_EQ(db.execAndGet("SELECT version_num FROM alembic_version").getString(),
              migrations::ScriptDirectory(SOURCE_DIR + "/alembic").get_current_head());
    EXPECT_TRUE(db.tableExists("encrypted_database"));
    EXPECT_TRUE(db.tableExists("users"));
    // Exactly one row is required, because the single-value queries below would otherwise read
    // only one of several rows.
    ASSERT_EQ(db.execAndGet("SELECT count(*) FROM core_software").getInt(), 1);
    EXPECT_EQ(db.execAndGet("SELECT pin FROM core_software").getString(),
              deployment_settings::MASTER_PIN);
    const std::string token = db.execAndGet("SELECT reset_pin FROM core_software").getString();
    // A Fernet token for an 8-character PIN holds 1 version byte, 8 timestamp bytes, a 16-byte IV,
    // one 16-byte cipher block and a 32-byte HMAC, 73 bytes in all, which base64 writes as 100
    // characters.
    EXPECT_EQ(token.size(), 100u);

    std::smatch shown;
    // The PIN is shown on stderr as eight digits behind a fixed indent; the captured digits are
    // then looked for on stdout and checked against the token.
    ASSERT_TRUE(
        std::regex_search(result.err, shown, std::regex("         Reset PIN: ([0-9]{8})\n")));
    const std::string pin = shown[1];
    EXPECT_EQ(result.out.find(pin), std::string::npos) << "the PIN never reaches the console";
    const auto decrypted = decrypt_elsewhere(sandbox, token);
    if (!decrypted) {
        // The decryption is the last check, so a skip here comes after every other check of the
        // test has run.
        GTEST_SKIP() << "Python's cryptography package is not installed";
    }
    EXPECT_EQ(*decrypted, pin);
}

TEST(DatabaseRuns, ALaterRunBacksUpOnceAndChangesNothingElse) {
    Sandbox sandbox;
    ASSERT_EQ(sandbox.run(INSTALLER, SOURCE_DIR).exit_status, 0);
    // The token from the first run, which the second run must leave as it is.
    const std::string token_before = SQLite::Database(database_of(sandbox))
                                         .execAndGet("SELECT reset_pin FROM core_software")
                                         .getString();
    const auto second = sandbox.run(INSTALLER, SOURCE_DIR);
    ASSERT_EQ(second.exit_status, 0) << second.out << second.err;
    EXPECT_NE(second.out.find("   Database is already encrypted.\n"
                              "   Database existing, creating backup before migrations...\n"
                              "   Backup file: "),
              std::string::npos)
        << second.out;
    EXPECT_NE(second.out.find("   Database is already up to date.\n"
                              "   Checking reset pin in database...\n"
                              "   Reset PIN already exists, skipping generation.\n"),
              std::string::npos)
        << second.out;
    EXPECT_EQ(second.err.find("Reset PIN:"), std::string::npos) << "the PIN is shown only once";
    // The first run found no database and made no backup, so exactly one backup means the second
    // run made one and only one.
    EXPECT_EQ(backups_of(sandbox).size(), 1u);
    EXPECT_EQ(SQLite::Database(database_of(sandbox))
                  .execAndGet("SELECT reset_pin FROM core_software")
                  .getString(),
              token_before);
}

TEST(DatabaseRuns, ADataFileThatIsNotADatabaseAbortsTheRunAndSurvives) {
    Sandbox sandbox;
    const std::string bytes = "not a database, but the operator's bytes all the same\n";
    // Bytes that SQLite cannot open as a database: the run must fail and leave them, and the
    // backup made before the failure must hold exactly these bytes.
    write_file(database_of(sandbox), bytes);
    const auto result = sandbox.run(INSTALLER, SOURCE_DIR);
    EXPECT_EQ(result.exit_status, 1) << result.out;
    EXPECT_NE(
        result.out.find("Unexpected error during installation: Component installation failed: "),
        std::string::npos)
        << result.out;
    EXPECT_NE(result.err.find("❌ Installation Failed"), std::string::npos);
    EXPECT_EQ(read_file(database_of(sandbox)), bytes);
    const auto backups = backups_of(sandbox);
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(read_file(backups[0]), bytes);
}

}  // namespace
