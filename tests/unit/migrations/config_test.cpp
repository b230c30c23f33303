// The migration configuration: reading alembic.ini, overriding options, refusing bad files.
#include "migrations/config.h"

#include <gtest/gtest.h>

#include "script_fixtures.h"

namespace {

using migrations::Config;
using migrations_test::expect_mentions;
using migrations_test::migration_error_of;

// Reads the installer's shipped alembic.ini as it is. A fresh Config has no engine attached until
// a caller assigns one. set_main_option then replaces script_location for both script_location()
// and get_main_option, which is how a caller points the tool at another scripts folder.
TEST(MigrationConfig, ReadsTheShippedIniAndLetsTheInstallerOverrideTheScriptLocation) {
    Config config(std::filesystem::path(INSTALLER_SOURCE_DIR) / "alembic.ini");
    EXPECT_EQ(config.script_location(), "alembic");
    EXPECT_TRUE(config.get_main_option("sqlalchemy.url").has_value());
    EXPECT_EQ(config.attributes.engine, nullptr);

    config.set_main_option("script_location", "/payload/alembic");
    EXPECT_EQ(config.script_location(), "/payload/alembic");
    EXPECT_EQ(config.get_main_option("script_location"), "/payload/alembic");
}

TEST(MigrationConfig, ExpandsHereToTheIniFilesFolder) {
    test_support::TempFolder folder;
    // %(here)s is replaced by the folder that holds the ini file, so "%(here)s/alembic" must come
    // out as folder/alembic, compared as a filesystem path.
    test_support::write_file(folder.path() / "alembic.ini",
                             "[alembic]\nscript_location = %(here)s/alembic\n");
    Config config(folder.path() / "alembic.ini");
    EXPECT_EQ(config.script_location(), folder.path() / "alembic");
}

TEST(MigrationConfig, RefusesUnusableFilesNamingTheFileAndTheReason) {
    struct Case {
        const char* name;
        const char* contents;  // nullptr: no file at all
        const char* reason;
    };
    const Case cases[] = {
        {"missing file", nullptr, "the file does not exist"},
        {"malformed line", "[alembic]\nscript_location = alembic\nnot an option\n",
         "line 3 is malformed"},
        {"unterminated section", "[alembic\nscript_location = alembic\n", "line 1 is malformed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::TempFolder folder;
        const auto ini = folder.path() / "alembic.ini";
        if (c.contents != nullptr) {
            test_support::write_file(ini, c.contents);
        }
        // The temporary Config{ini} is never used, so only its constructor can raise the expected
        // error.
        expect_mentions(migration_error_of([&] { Config{ini}; }), {ini.string(), c.reason});
    }
}

// The constructor accepts these files, and the error is deferred to the first script_location()
// call. That call must tell an absent option from one set to nothing. A later set_main_option must
// still make the same object usable.
TEST(MigrationConfig, AcceptsAFileWithoutAScriptLocationUntilOneIsAskedFor) {
    struct Case {
        const char* name;
        const char* contents;
        const char* reason;
    };
    const Case cases[] = {
        {"empty file", "", "no script_location is set"},
        {"no [alembic] section", "[loggers]\nkeys = root\n", "no script_location is set"},
        {"no script_location", "[alembic]\nsqlalchemy.url = sqlite:///x.db\n",
         "no script_location is set"},
        {"empty script_location", "[alembic]\nscript_location =\n", "script_location is empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::TempFolder folder;
        const auto ini = folder.path() / "alembic.ini";
        test_support::write_file(ini, c.contents);
        Config config(ini);
        expect_mentions(migration_error_of([&] { config.script_location(); }),
                        {"cannot read migration configuration '" + ini.string() + "'", c.reason});

        config.set_main_option("script_location", "/payload/alembic");
        EXPECT_EQ(config.script_location(), "/payload/alembic");
    }
}

}  // namespace
