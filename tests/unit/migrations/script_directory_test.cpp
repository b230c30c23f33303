// The scripts folder: reading revision scripts and checking the revision graph.
#include "migrations/script_directory.h"

#include <gtest/gtest.h>

#include <map>

#include "script_fixtures.h"

namespace {

using migrations::Script;
using migrations::ScriptDirectory;
using migrations_test::expect_mentions;
using migrations_test::migration_error_of;
using migrations_test::script_text;
using migrations_test::write_script;

// Keeps the revision IDs in the order upgrade_path returns them, so the comparisons check sequence
// as well as membership.
std::vector<std::string> revisions_of(const std::vector<const Script*>& scripts) {
    std::vector<std::string> revisions;
    for (const auto* script : scripts) {
        revisions.push_back(script->revision);
    }
    return revisions;
}

TEST(ScriptDirectory, OrdersALinearHistoryByRevisesNotByFileName) {
    test_support::TempFolder folder;
    // The files are written out of graph order, and a README sits among them. Construction must
    // still succeed, and order must follow Revises: ccc (root) → aaa → bbb.
    write_script(folder.path(), "ccc", "None", "CREATE TABLE a (x INTEGER);\n");
    write_script(folder.path(), "aaa", "ccc", "CREATE TABLE b (x INTEGER);\n");
    write_script(folder.path(), "bbb", "aaa", "CREATE TABLE c (x INTEGER);\n");
    test_support::write_file(folder.path() / "versions" / "README", "not a script");

    const ScriptDirectory scripts(folder.path());
    // bbb is the head because no script revises it.
    EXPECT_EQ(scripts.get_current_head(), "bbb");
    using Revisions = std::vector<std::string>;
    // A path starts after the given revision and ends at the target inclusive. From nothing it is
    // ccc, aaa, bbb; from ccc it is aaa, bbb; up to aaa it stops there; from the head it is empty.
    EXPECT_EQ(revisions_of(scripts.upgrade_path(std::nullopt, "head")),
              (Revisions{"ccc", "aaa", "bbb"}));
    EXPECT_EQ(revisions_of(scripts.upgrade_path("ccc", "head")), (Revisions{"aaa", "bbb"}));
    EXPECT_EQ(revisions_of(scripts.upgrade_path(std::nullopt, "aaa")), (Revisions{"ccc", "aaa"}));
    EXPECT_TRUE(scripts.upgrade_path("bbb", "head").empty());
}

TEST(ScriptDirectory, ReadsHeaderAndSectionsAlsoFromWindowsLineEnds) {
    test_support::TempFolder folder;
    const auto path = folder.path() / "versions" / "abc123_make_things.sql";
    // CRLF line ends must be stripped from header values and sections, while the tab inside the
    // SQL is kept.
    test_support::write_file(path,
                             "-- Make things\r\n--\r\n-- Revision ID: abc123\r\n"
                             "-- Revises: None\r\n-- Create Date: 2024-02-03 04:05:06\r\n\r\n"
                             "-- upgrade\r\nCREATE TABLE t (\r\n\tx INTEGER\r\n);\r\n"
                             "-- downgrade\r\nDROP TABLE t;\r\n");
    const Script script = migrations::read_script(path);
    EXPECT_EQ(script.revision, "abc123");
    // "Revises: None" is read as no down revision.
    EXPECT_EQ(script.down_revision, std::nullopt);
    EXPECT_EQ(script.message, "Make things");
    EXPECT_EQ(script.create_date, "2024-02-03 04:05:06");
    EXPECT_EQ(script.upgrade_sql, "CREATE TABLE t (\n\tx INTEGER\n);\n");
    EXPECT_EQ(script.upgrade_first_line, 8);
    EXPECT_EQ(script.downgrade_sql, "DROP TABLE t;\n");
}

TEST(ScriptDirectory, RefusesBrokenFoldersNamingTheFileAndTheReason) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> files;  // file name in versions/ -> contents
        std::vector<std::string> mentions;
    };
    const std::string ok = "SELECT 1;\n";
    // Every case must fail in the ScriptDirectory constructor with all listed mentions. A
    // duplicate names both files, two heads list both head files, and a folder with no script
    // reports that there is no head.
    const Case cases[] = {
        {"script without header",
         {{"aaa_first.sql", "-- upgrade\nCREATE TABLE a (x INTEGER);\n"}},
         {"aaa_first.sql", "no revision header"}},
        {"script without upgrade section",
         {{"aaa_first.sql", "-- first\n-- Revision ID: aaa\n-- Revises: None\n"}},
         {"aaa_first.sql", "no '-- upgrade' line"}},
        {"file name not matching its revision",
         {{"aaa_first.sql", script_text("zzz", "None", ok)}},
         {"aaa_first.sql", "does not begin with its Revision ID 'zzz'"}},
        {"duplicate revision",
         {{"aaa_first.sql", script_text("aaa", "None", ok)},
          {"aaa_again.sql", script_text("aaa", "None", ok)}},
         {"aaa_again.sql", "aaa_first.sql", "Revision ID 'aaa' is already defined"}},
        {"missing parent",
         {{"aaa_first.sql", script_text("aaa", "None", ok)},
          {"bbb_second.sql", script_text("bbb", "gone", ok)}},
         {"bbb_second.sql", "revises 'gone', which no script in the folder defines"}},
        {"cycle",
         {{"aaa_first.sql", script_text("aaa", "bbb", ok)},
          {"bbb_second.sql", script_text("bbb", "aaa", ok)}},
         {"aaa_first.sql", "form a cycle"}},
        {"two heads",
         {{"aaa_first.sql", script_text("aaa", "None", ok)},
          {"bbb_second.sql", script_text("bbb", "aaa", ok)},
          {"ccc_third.sql", script_text("ccc", "aaa", ok)}},
         {"versions", "several head revisions: bbb_second.sql, ccc_third.sql"}},
        {"no scripts", {{"notes.txt", "nothing here"}}, {"versions", "no head revision"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::TempFolder folder;
        for (const auto& [name, contents] : c.files) {
            test_support::write_file(folder.path() / "versions" / name, contents);
        }
        expect_mentions(migration_error_of([&] { ScriptDirectory{folder.path()}; }), c.mentions);
    }
}

// An empty temporary folder has no versions subfolder, and the error must name that subfolder's
// path.
TEST(ScriptDirectory, RefusesAMissingVersionsFolder) {
    test_support::TempFolder folder;
    expect_mentions(migration_error_of([&] { ScriptDirectory{folder.path()}; }),
                    {(folder.path() / "versions").string(), "the folder does not exist"});
}

TEST(ScriptDirectory, RefusesUpgradesItCannotPlan) {
    test_support::TempFolder folder;
    write_script(folder.path(), "aaa", "None", "SELECT 1;\n");
    write_script(folder.path(), "bbb", "aaa", "SELECT 1;\n");
    const ScriptDirectory scripts(folder.path());

    // The database's starting revision must exist in the folder. Asking for aaa while at bbb is
    // refused too, so upgrade_path never plans a step backwards.
    expect_mentions(migration_error_of([&] { scripts.upgrade_path("newer", "head"); }),
                    {"versions", "the database's revision 'newer' is not a revision"});
    expect_mentions(migration_error_of([&] { scripts.upgrade_path("bbb", "aaa"); }),
                    {"revision 'aaa' does not follow the database's revision 'bbb'"});
}

}  // namespace
