// The platform contract: what every OS's platform does alike, run against the platform of the OS
// the tests were built for (the POSIX stand-in on Linux, the Win32 layer on Windows and under
// Wine). What only one OS does is tested in that OS's own platform tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "contract_os.h"
#include "platform/errors.h"
#include "platform/os_platform.h"
#include "platform/path_text.h"
#include "platform/temporary_names.h"

namespace {

using contract::is_folder;
using contract::read_file;
using contract::write_file;
using platform::join_path;

// Runs `attempt`, which must fail with OsError, and expects the error's text to be exactly
// `expected`: the operation, the path and the OS's own reason.
template <class Attempt>
void expect_os_error(Attempt&& attempt, const std::string& expected) {
    try {
        attempt();
        ADD_FAILURE() << "no error where this was expected: " << expected;
    } catch (const platform::OsError& error) {
        EXPECT_EQ(std::string(error.what()), expected);
    }
}

// A file of several chunks whose bytes depend on their offset, so that a chunk copied twice or
// out of order shows.
std::string several_chunks() {
    std::string contents(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < contents.size(); ++i) {
        contents[i] = static_cast<char>(i * 7 + i / 4096);
    }
    return contents;
}

// Each test has a private temporary folder of its own, named with non-ASCII text where a name
// is made, since the installer meets such names in users' folders.
class PlatformContract : public ::testing::Test {
  protected:
    void SetUp() override { folder_ = os_->create_private_temp_folder(); }
    void TearDown() override { os_->remove_tree(folder_); }

    std::string in_folder(std::string_view name) const { return join_path(folder_, name); }

    std::unique_ptr<platform::Platform> os_ = platform::make_os_platform();
    std::string folder_;
};

TEST_F(PlatformContract, CopyOverwritesInPlaceWithContentsOnly) {
    const std::string sub = join_path(in_folder("donn\xC3\xA9"
                                                "es"),
                                      "\xD0\xB4\xD0\xB0\xD0\xBD\xD0\xBD\xD1\x8B\xD0\xB5");
    os_->create_directories(sub);
    os_->create_directories(sub);
    EXPECT_TRUE(is_folder(sub));

    const std::string source = join_path(sub, "R\xC3\xA9sum\xC3\xA9 \xE2\x9C\x93.exe");
    const std::string target = in_folder("\xCE\xA9 target.exe");
    write_file(target, "a much older target that was longer than nothing");
    write_file(source, several_chunks());
    os_->copy_file(source, target);
    EXPECT_EQ(read_file(target), several_chunks());

    // A shorter source over a longer existing file leaves exactly the new bytes.
    write_file(source, "short");
    os_->copy_file(source, target);
    EXPECT_EQ(read_file(target), "short");
    EXPECT_TRUE(os_->exists(target));
}

// The installer started from the product's folder copies each tool onto itself; a target that
// was emptied before reading would be lost.
TEST_F(PlatformContract, CopyOntoTheSourceItselfLeavesItIntact) {
    const std::string contents = std::string(3 << 20, 'a') + "tail";
    const std::string source = in_folder("outil \xE2\x9C\x93.exe");
    const std::string hard_link = in_folder("lien \xCE\xA9.exe");
    write_file(source, contents);
    contract::create_hard_link(source, hard_link);
    for (const std::string& target : {source, hard_link}) {
        SCOPED_TRACE(target);
        EXPECT_NO_THROW(os_->copy_file(source, target));
        EXPECT_EQ(read_file(source), contents);
    }
}

TEST_F(PlatformContract, ReplaceSwapsTheWholeFileInOneStep) {
    const std::string installed = in_folder("\xC3\xA9t\xC3\xA9 \xE2\x9C\x93.exe");
    const std::string staged = in_folder("\xC3\xA9t\xC3\xA9 \xE2\x9C\x93.exe.new");
    write_file(installed, "old release");
    write_file(staged, "new release");
    os_->replace_file(staged, installed);
    EXPECT_EQ(read_file(installed), "new release");
    EXPECT_FALSE(os_->exists(staged));

    const std::string first = in_folder("\xD0\xBD\xD0\xBE\xD0\xB2\xD1\x8B\xD0\xB9.exe");
    write_file(staged, "first release");
    os_->replace_file(staged, first);
    EXPECT_EQ(read_file(first), "first release");

    const std::string missing = in_folder("missing");
    expect_os_error([&] { os_->replace_file(missing, first); },
                    "cannot replace '" + first + "' with '" + missing +
                        "': " + contract::missing_file_reason());
    EXPECT_EQ(read_file(first), "first release");
}

TEST_F(PlatformContract, ErrorsNameTheOperationThePathAndTheReason) {
    const std::string target = in_folder("kept.txt");
    write_file(target, "old contents");
    const std::string missing = in_folder("missing.exe");
    expect_os_error(
        [&] { os_->copy_file(missing, target); },
        "cannot copy '" + missing + "' to '" + target + "': " + contract::missing_file_reason());
    EXPECT_EQ(read_file(target), "old contents");
    try {
        os_->remove_file(missing);
        ADD_FAILURE() << "a missing file was removed";
    } catch (const platform::OsError& error) {
        EXPECT_EQ(error.code(), contract::missing_file_code())
            << "the OS's own number travels with the text";
    }
    EXPECT_THROW(os_->create_directories(join_path(target, "sub")), platform::OsError);
    EXPECT_THROW(os_->create_directories(target), platform::OsError);
}

TEST_F(PlatformContract, AppendOnlyFilesAreNewAndTakeEveryAppendAtOnce) {
    const std::string path = in_folder("instal\xC3\xA9-log.log");
    const std::string taken = in_folder("taken");
    write_file(taken, "someone else's");
    {
        const auto file = os_->create_append_only_file(path);
        file->append("first line\n");
        // Nothing waits in a buffer, and support may read it while the installer still writes.
        EXPECT_EQ(read_file(path), "first line\n");
        file->append("second ");
        file->append("line\n");
        EXPECT_EQ(read_file(path), "first line\nsecond line\n");
        for (const std::string& name : {path, taken}) {
            EXPECT_THROW(os_->create_append_only_file(name), platform::FileExistsError) << name;
        }
    }
    EXPECT_EQ(read_file(path), "first line\nsecond line\n");
    EXPECT_EQ(read_file(taken), "someone else's");
}

TEST_F(PlatformContract, MoveNeverReplacesAnExistingTarget) {
    const std::string source = in_folder("\xC3\xA9t\xC3\xA9.db");
    const std::string target = in_folder("moved \xE2\x9C\x93.db");
    write_file(source, "database");
    os_->move_file(source, target);
    EXPECT_FALSE(os_->exists(source));
    EXPECT_EQ(read_file(target), "database");

    write_file(source, "second");
    EXPECT_THROW(os_->move_file(source, target), platform::FileExistsError);
    EXPECT_EQ(read_file(source), "second");
    EXPECT_EQ(read_file(target), "database");
}

TEST_F(PlatformContract, CopyToNewFileStandsWholeOrNotAtAllAndNeverReplaces) {
    const std::string source = in_folder("\xC3\xA9t\xC3\xA9.db");
    const std::string copy = in_folder("copie \xE2\x9C\x93.bak");
    write_file(source, std::string(3 << 20, 'a') + "tail");
    os_->copy_to_new_file(source, copy);
    EXPECT_EQ(read_file(copy), read_file(source));
    EXPECT_EQ(os_->file_size(copy), (3u << 20) + 4);

    write_file(source, "newer");
    EXPECT_THROW(os_->copy_to_new_file(source, copy), platform::FileExistsError);
    EXPECT_EQ(os_->file_size(copy), (3u << 20) + 4);
    EXPECT_THROW(os_->copy_to_new_file(in_folder("missing"), in_folder("from missing")),
                 platform::OsError);
    // A source that opens as a folder and cannot be read as a file.
    os_->create_directories(in_folder("unreadable"));
    EXPECT_THROW(os_->copy_to_new_file(in_folder("unreadable"), in_folder("partial")),
                 platform::OsError);
    EXPECT_EQ(
        contract::names_in(folder_),
        (std::vector<std::string>{"copie \xE2\x9C\x93.bak", "unreadable", "\xC3\xA9t\xC3\xA9.db"}))
        << "no partial file, under the target's name or a hidden one";
}

// What is read and copied through a held file is the file that was opened, and every read
// starts at its beginning however often the file is used.
TEST_F(PlatformContract, AHeldFileIsReadAndCopiedWholeThroughItsHandle) {
    const std::string payload = in_folder("setup \xE2\x9C\x93.exe");
    write_file(payload, several_chunks());
    const auto held = os_->open_denying_writes(payload);
    for (int pass = 0; pass < 2; ++pass) {
        std::string read;
        held->read_all([&](std::string_view chunk) { read += chunk; });
        EXPECT_EQ(read, several_chunks()) << "pass " << pass;
    }
    const std::string installed = in_folder("installed.exe");
    write_file(installed, "an older, longer installed release of the payload file");
    held->copy_file(installed);
    EXPECT_EQ(read_file(installed), several_chunks());
    held->copy_to_new_file(in_folder("staged.exe"));
    EXPECT_EQ(read_file(in_folder("staged.exe")), several_chunks());
    EXPECT_THROW(held->copy_to_new_file(installed), platform::FileExistsError);

    const std::string missing = in_folder("missing");
    expect_os_error([&] { os_->open_denying_writes(missing); },
                    "cannot open '" + missing + "': " + contract::missing_file_reason());
}

TEST_F(PlatformContract, PrivateTempFoldersAreNewFoldersOfTheirOwn) {
    EXPECT_TRUE(is_folder(folder_));
    EXPECT_EQ(platform::file_name(folder_).rfind("installer-", 0), 0u) << folder_;
    const std::string another = os_->create_private_temp_folder();
    EXPECT_NE(another, folder_);
    EXPECT_TRUE(is_folder(another));
    os_->remove_tree(another);
    EXPECT_FALSE(os_->exists(another));
}

// An unpack folder is in use while the platform object that made it lives; afterwards, as after
// a killed run, it is free to go. A folder without an unpack folder's name is never taken.
TEST_F(PlatformContract, UnpackFoldersAreRemovedOnlyOnceTheirRunIsGone) {
    const std::string own = os_->create_unpack_folder();
    EXPECT_TRUE(platform::is_unpack_folder_name(platform::file_name(own))) << own;
    EXPECT_FALSE(os_->remove_abandoned_unpack_folder(own)) << "its own folder";
    EXPECT_TRUE(is_folder(own));
    os_->remove_tree(own);

    const std::string earlier = platform::make_os_platform()->create_unpack_folder();
    write_file(join_path(earlier, "setup.exe"), "left by a killed run");
    EXPECT_TRUE(os_->remove_abandoned_unpack_folder(earlier));
    EXPECT_FALSE(os_->exists(earlier));

    const std::string other_name = in_folder("installer-AbC123");
    os_->create_directories(other_name);
    EXPECT_FALSE(os_->remove_abandoned_unpack_folder(other_name));
    EXPECT_TRUE(is_folder(other_name));
}

TEST_F(PlatformContract, RemovesTreesWithReadOnlyFilesAndMissingOnes) {
    const std::string tree = in_folder("Kelmora");
    const std::string deep = join_path(join_path(join_path(tree, "a"), "b"), "\xC3\xA7");
    os_->create_directories(deep);
    write_file(join_path(deep, "file.txt"), "x");
    const std::string read_only = join_path(join_path(tree, "a"), "locked.txt");
    write_file(read_only, "y");
    contract::make_read_only(read_only);
    os_->remove_tree(tree);
    EXPECT_FALSE(os_->exists(tree));
    EXPECT_NO_THROW(os_->remove_tree(tree));
}

TEST_F(PlatformContract, ListsEachEntryAsItIs) {
    write_file(in_folder("\xC3\xA9t\xC3\xA9.db"), "x");
    os_->create_directories(in_folder("sub"));
    std::vector<std::pair<std::string, platform::EntryKind>> entries;
    for (const auto& entry : os_->list_folder(folder_)) {
        entries.emplace_back(entry.name, entry.kind);
    }
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::pair<std::string, platform::EntryKind>>{
                           {"sub", platform::EntryKind::folder},
                           {"\xC3\xA9t\xC3\xA9.db", platform::EntryKind::file},
                       }));
    EXPECT_TRUE(os_->list_folder(in_folder("sub")).empty());
    const std::string missing = in_folder("missing");
    expect_os_error([&] { os_->list_folder(missing); },
                    "cannot list '" + missing + "': " + contract::missing_folder_reason());
}

TEST_F(PlatformContract, ListsTerminatesAndWaitsForAChild) {
    const auto me = os_->current_process_id();
    EXPECT_EQ(me, contract::own_process_id());
    contract::SleepingChild child(folder_);

    bool found_child = false;
    bool found_self = false;
    for (const auto& process : os_->list_processes()) {
        if (process.pid == child.pid()) {
            found_child = process.name == std::optional<std::string>(child.name());
        }
        if (process.pid == me) {
            found_self = process.name ==
                         std::optional<std::string>(platform::file_name(os_->executable_path()));
        }
    }
    EXPECT_TRUE(found_child);
    EXPECT_TRUE(found_self);

    const auto opened = os_->open_process(child.pid());
    expect_os_error([&] { opened->wait(1.0); },
                    "process " + std::to_string(child.pid()) + " is still running after 1 seconds");

    opened->terminate();
    const auto started = std::chrono::steady_clock::now();
    opened->wait(5.0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_TRUE(child.has_ended());
    // The handle still stands for the ended process: waiting again returns at once.
    EXPECT_NO_THROW(opened->wait(0));
}

// Whether a process that has just ended can still be opened differs: Windows keeps its id for as
// long as anything holds the process object, while POSIX forgets a reaped child at once (see the
// POSIX tests). An id that no process has ever had is refused on both.
TEST_F(PlatformContract, OpeningAProcessIdThatNoProcessHasIsATerminateError) {
    // Process ids are multiples of four on Windows, and this one is far beyond any that a test
    // machine hands out.
    const platform::ProcessId missing = 0x7FFFFFF0;
    expect_os_error([&] { os_->open_process(missing); }, "cannot terminate process " +
                                                             std::to_string(missing) + ": " +
                                                             contract::no_such_process_reason());
}

TEST_F(PlatformContract, ChildProgramsReportTheirExitStatusAndStartFailures) {
    for (const int status : {3, 0}) {
        const auto exiting = contract::exiting_with(status);
        EXPECT_EQ(os_->run_program(exiting.program, exiting.arguments), status);
    }
    const std::string missing = in_folder("missing setup.exe");
    try {
        os_->run_program(missing, {"/S"});
        ADD_FAILURE() << "a missing program started";
    } catch (const platform::OsError& error) {
        EXPECT_EQ(std::string(error.what()).rfind("cannot start '" + missing + "': ", 0), 0u)
            << error.what();
    }
}

TEST_F(PlatformContract, AChildReceivesExactlyTheArgumentsItWasGiven) {
    const std::vector<std::vector<std::string>> cases = {
        {"/S", "/D=C:\\Program Files\\Kelmora\\Kelmora-APP"},
        {"plain", "with space", "tab\there", ""},
        {"say \"hi\"", "\"", "a\\\"b"},
        {"C:\\trailing\\", "C:\\trailing space\\", "back\\\\slashes\\\\", "\\\\server\\share"},
        {"caf\xC3\xA9 \xE2\x9C\x93", "\xD0\xB4\xD0\xB0\xD0\xBD\xD0\xBD\xD1\x8B\xD0\xB5"},
    };
    int round = 0;
    for (const auto& arguments : cases) {
        const std::string out = in_folder("echo" + std::to_string(round++) + ".txt");
        const auto echo = contract::echoing(out, arguments);
        EXPECT_EQ(os_->run_program(echo.call.program, echo.call.arguments), 0);
        EXPECT_EQ(read_file(out), echo.expected_output);
    }
}

TEST_F(PlatformContract, RandomNumbersStayInRange) {
    EXPECT_EQ(os_->random_uniform(7, 7), 7u);
    for (int i = 0; i < 200; ++i) {
        const auto value = os_->random_uniform(100000, 999999);
        EXPECT_GE(value, 100000u);
        EXPECT_LE(value, 999999u);
    }
    EXPECT_THROW(os_->random_uniform(2, 1), platform::OsError);
}

TEST_F(PlatformContract, TellsTheUserTheTemporaryFolderAndTheTimeForTheLog) {
    EXPECT_FALSE(os_->user_name().empty());
    const std::string temp = os_->temp_folder();
    EXPECT_TRUE(is_folder(temp)) << temp;
    EXPECT_NE(temp.back(), platform::PATH_SEPARATOR);
    const double before = os_->steady_seconds();
    os_->sleep(0.05);
    EXPECT_GE(os_->steady_seconds() - before, 0.05);
}

}  // namespace
