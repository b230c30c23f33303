// What only the Windows platform does, run under Wine: shell folders, message boxes as the
// operator sees them, sharing and attributes of files, access lists, the installer guard and the
// console code page. What every OS does alike is in the platform contract tests.
#include <windows.h>
// aclapi.h needs the types of windows.h first.
#include <aclapi.h>
#include <io.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/command_line.h"
#include "platform/errors.h"
#include "platform/os_platform.h"
#include "platform/path_text.h"
#include "platform/temporary_names.h"
#include "platform/win32/win32_errors.h"
#include "platform/win32/win32_handles.h"
#include "platform/win32/win32_text.h"
#include "running_under_wine.h"

namespace {

using platform::join_path;
using platform::win32::to_utf8;
using platform::win32::to_wide;

std::string environment(const wchar_t* name) {
    std::wstring value(32767, L'\0');
    const DWORD length =
        GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    value.resize(length);
    return to_utf8(value, "environment variable");
}

std::string read_file(const std::string& path) {
    std::ifstream in(std::filesystem::path(to_wide(path, "path")), std::ios::binary);
    std::stringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

void write_file(const std::string& path, const std::string& contents) {
    std::ofstream out(std::filesystem::path(to_wide(path, "path")),
                      std::ios::binary | std::ios::trunc);
    out << contents;
}

bool is_directory(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(to_wide(path, "path").c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

class Win32PlatformTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = os_->create_private_temp_folder();
        helper_ = join_path(platform::parent_path(os_->executable_path()), "win32_test_helper.exe");
    }
    void TearDown() override { os_->remove_tree(folder_); }

    // Starts the helper without waiting for it; creation_flags as CreateProcessW takes them.
    platform::win32::UniqueHandle start_helper(const std::vector<std::string>& arguments,
                                               DWORD* pid, DWORD creation_flags = 0) {
        return start_program(helper_, arguments, pid, creation_flags);
    }

    // The same for a copy of the helper.
    platform::win32::UniqueHandle start_program(const std::string& program,
                                                const std::vector<std::string>& arguments,
                                                DWORD* pid, DWORD creation_flags = 0) {
        std::wstring line =
            to_wide(platform::join_windows_command_line(program, arguments), "command line");
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        EXPECT_TRUE(CreateProcessW(to_wide(program, "program").c_str(), line.data(), nullptr,
                                   nullptr, FALSE, creation_flags, nullptr, nullptr, &startup,
                                   &started));
        CloseHandle(started.hThread);
        *pid = started.dwProcessId;
        return platform::win32::UniqueHandle(started.hProcess);
    }

    std::unique_ptr<platform::Platform> os_ = platform::make_os_platform();
    std::string folder_;
    std::string helper_;
};

TEST_F(Win32PlatformTest, ShellFoldersAreThePrefixFoldersWithoutTrailingSeparator) {
    const struct {
        std::string found;
        std::string expected;
    } cases[] = {
        {os_->program_files_folder(), environment(L"ProgramFiles")},
        {os_->roaming_app_data_folder(), environment(L"APPDATA")},
        {os_->home_folder(), environment(L"USERPROFILE")},
    };
    for (const auto& folder : cases) {
        EXPECT_FALSE(folder.expected.empty());
        EXPECT_EQ(folder.found, folder.expected);
        EXPECT_NE(folder.found.back(), '\\');
        EXPECT_TRUE(is_directory(folder.found)) << folder.found;
    }
    EXPECT_EQ(os_->program_files_folder(), "C:\\Program Files");
}

TEST_F(Win32PlatformTest, NoticeShowsTitleAndJoinedLinesAsGiven) {
    const std::string log = join_path(folder_, "notices.txt");
    const std::string title = "\xF0\x9F\x94\x91 CRITICAL: Admin Reset PIN Generated";
    const std::string text =
        "First line\n\nWHAT YOU NEED TO DO:\n\xE2\x80\xA2 Bullet \xC2\xA9\n1. Step";
    DWORD helper_pid = 0;
    auto helper = start_helper({"notices", log, std::to_string(GetCurrentProcessId()), "1", "60"},
                               &helper_pid);

    const auto started = std::chrono::steady_clock::now();
    os_->show_notice(title, text);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));

    ASSERT_EQ(WaitForSingleObject(helper.get(), 10000), WAIT_OBJECT_0);
    DWORD status = 1;
    GetExitCodeProcess(helper.get(), &status);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(read_file(log), "TITLE\n" + title + "\nTEXT\n" + text + "\nEND\n");
}

// What a call writes to stderr, the console stream that a notice falls back to. `file` holds
// it meanwhile.
std::string stderr_of(const std::function<void()>& call, const std::string& file) {
    std::fflush(stderr);
    const int saved = _dup(_fileno(stderr));
    // "N": not inherited. Nor is stderr while it writes to the file: programs that the call
    // starts (Wine starts its desktop program when it cannot make a window) must not keep the
    // file open once the test is over.
    FILE* capture = _wfopen(to_wide(file, "path").c_str(), L"wbN");
    EXPECT_NE(capture, nullptr);
    _dup2(_fileno(capture), _fileno(stderr));
    SetHandleInformation(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stderr))),
                         HANDLE_FLAG_INHERIT, 0);
    call();
    std::fflush(stderr);
    _dup2(saved, _fileno(stderr));
    _close(saved);
    std::fclose(capture);
    return read_file(file);
}

// Without a display MessageBoxW fails, under Wine with -1 rather than 0, and the notice (a reset
// PIN, say) must reach the operator on the console instead. CTest runs this test a second time
// with Wine started without a display (win32_notice_without_display); otherwise it is skipped.
TEST_F(Win32PlatformTest, ANoticeThatCannotBeShownIsWrittenToTheConsole) {
    if (!running_under_wine() || !environment(L"DISPLAY").empty()) {
        GTEST_SKIP() << "needs Wine started without a display";
    }
    const std::string title = "\xF0\x9F\x94\x91 CRITICAL: Admin Reset PIN Generated";
    const std::string text =
        "Reset PIN: 482913\n\nWHAT YOU NEED TO DO:\n\xE2\x80\xA2 Write it down";
    const std::string console =
        stderr_of([&] { os_->show_notice(title, text); }, join_path(folder_, "stderr.txt"));
    EXPECT_EQ(console.rfind("\ncannot show the notice '" + title + "': ", 0), 0u) << console;
    EXPECT_TRUE(console.ends_with("\n" + text + "\n")) << console;
}

// A notice holding a secret (a reset PIN) must reach the screen and nothing else: without a
// display it is an error that the caller handles, and nothing of it is written.
TEST_F(Win32PlatformTest, ASecretNoticeThatCannotBeShownIsAnErrorAndWrittenNowhere) {
    if (!running_under_wine() || !environment(L"DISPLAY").empty()) {
        GTEST_SKIP() << "needs Wine started without a display";
    }
    const std::string title = "\xF0\x9F\x94\x91 CRITICAL: Admin Reset PIN Generated";
    const std::string text = "Reset PIN: 48213907";
    std::string error;
    const std::string console = stderr_of(
        [&] {
            try {
                os_->show_secret_notice(title, text);
            } catch (const platform::OsError& caught) {
                error = caught.what();
            }
        },
        join_path(folder_, "stderr.txt"));
    EXPECT_EQ(error.rfind("cannot show the notice '" + title + "': ", 0), 0u) << error;
    EXPECT_GT(error.size(), ("cannot show the notice '" + title + "': ").size()) << "a reason";
    EXPECT_EQ(error.find("48213907"), std::string::npos) << error;
    EXPECT_EQ(console.find("48213907"), std::string::npos) << console;
}

#ifdef STANDIN_SETUP_PROGRAM
TEST_F(Win32PlatformTest, TheStandInSetupTakesAFolderTheAnsiCodePageCannotHold) {
    const std::string setup =
        join_path(platform::parent_path(os_->executable_path()), STANDIN_SETUP_PROGRAM);
    const std::string target = join_path(folder_,
                                         "Programm\xC3\xA9 \xC5\x81\xC3\xB3"
                                         "d\xC5\xBA\\Marvisto-APP");
    EXPECT_EQ(os_->run_program(setup, {"/S", "/D=" + target}), 0);
    EXPECT_TRUE(os_->exists(join_path(target, "installed-by-standin-setup.txt")));
}
#endif

// A file in use cannot be replaced, as a running program cannot; it stays as it was. (A reader
// of the old file on POSIX keeps reading it instead.)
TEST_F(Win32PlatformTest, AFileInUseIsNotReplaced) {
    const std::string installed = join_path(folder_, "\xC3\xA9t\xC3\xA9 \xE2\x9C\x93.exe");
    const std::string staged = join_path(folder_, "\xC3\xA9t\xC3\xA9 \xE2\x9C\x93.exe.new");
    write_file(installed, "new release");
    write_file(staged, "newer release");
    platform::win32::UniqueHandle holder(CreateFileW(
        to_wide(installed, "path").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder.valid());
    EXPECT_THROW(os_->replace_file(staged, installed), platform::PermissionError);
    holder.reset();
    EXPECT_EQ(read_file(installed), "new release");
    EXPECT_EQ(read_file(staged), "newer release");
}

// Windows refuses a running program's file with "Access is denied.", as it refuses rights: where
// the rights allow the change, the error says the file is in use, and keeps the OS's reason. A
// read-only file is refused by its rights and stays a plain refusal (on Windows).
TEST_F(Win32PlatformTest, ARunningProgramsFileIsReportedInUseAndARefusalOfRightsIsNot) {
    const std::string running = join_path(folder_, "kelmapi \xE2\x9C\x93.exe");
    os_->copy_to_new_file(helper_, running);
    DWORD pid = 0;
    platform::win32::UniqueHandle program = start_program(running, {"sleep", "60"}, &pid);
    ASSERT_TRUE(program.valid());
    // CreateProcessW returns once the system has mapped the program's file.
    const std::string staged = join_path(folder_, "kelmapi \xE2\x9C\x93.exe.new");
    write_file(staged, "newer release");
    const std::string read_only = join_path(folder_, "read-only.exe");
    write_file(read_only, "kept");
    ASSERT_TRUE(SetFileAttributesW(to_wide(read_only, "path").c_str(), FILE_ATTRIBUTE_READONLY));

    struct Case {
        const char* name;
        std::function<void()> change;
        bool in_use;
    };
    std::vector<Case> cases = {
        {"replacing the running program", [&] { os_->replace_file(staged, running); }, true},
        {"deleting the running program", [&] { os_->remove_file(running); }, true},
    };
    // Wine replaces a read-only file, where Windows refuses it.
    if (!running_under_wine()) {
        cases.push_back(
            {"replacing a read-only file", [&] { os_->replace_file(staged, read_only); }, false});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.change();
            ADD_FAILURE() << "the change was made";
        } catch (const platform::FileInUseError& error) {
            EXPECT_TRUE(c.in_use) << error.what();
            EXPECT_NE(std::string(error.what()).find("is in use by another program ("),
                      std::string::npos)
                << error.what();
        } catch (const platform::PermissionError& error) {
            EXPECT_FALSE(c.in_use) << error.what();
            EXPECT_EQ(std::string(error.what()).find("in use"), std::string::npos) << error.what();
        }
    }
    TerminateProcess(program.get(), 0);
    WaitForSingleObject(program.get(), 10000);
    SetFileAttributesW(to_wide(read_only, "path").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(Win32PlatformTest, FileInUseIsAPermissionError) {
    const std::string path = join_path(folder_, "in use.db");
    write_file(path, "data");
    platform::win32::UniqueHandle holder(CreateFileW(to_wide(path, "path").c_str(), GENERIC_READ, 0,
                                                     nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder.valid());
    EXPECT_THROW(os_->remove_file(path), platform::PermissionError);
    EXPECT_THROW(os_->copy_file(path, join_path(folder_, "copy.db")), platform::PermissionError);
    holder.reset();
    os_->remove_file(path);
    EXPECT_FALSE(os_->exists(path));
}

// The copy is written under a hidden name and renamed: what stands under the target's name must
// not keep the attribute.
TEST_F(Win32PlatformTest, ACopyToANewFileIsNotHidden) {
    const std::string source = join_path(folder_, "\xC3\xA9t\xC3\xA9.db");
    const std::string copy = join_path(folder_, "copie \xE2\x9C\x93.bak");
    write_file(source, std::string(3 << 20, 'a') + "tail");
    os_->copy_to_new_file(source, copy);
    EXPECT_EQ(GetFileAttributesW(to_wide(copy, "path").c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

// While the handle is held nobody can open the file for writing, rename it or delete it, so what
// was checked through it stays what is copied through it or started from it; readers, the system
// starting the program among them, still get in.
TEST_F(Win32PlatformTest, AFileOpenedDenyingWritesCannotChangeWhileHeld) {
    const std::string program = join_path(folder_, "setup \xE2\x9C\x93.exe");
    os_->copy_to_new_file(helper_, program);
    const std::string contents = read_file(program);
    const std::wstring wide = to_wide(program, "path");
    {
        const auto held = os_->open_denying_writes(program);
        platform::win32::UniqueHandle writer(CreateFileW(
            wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
            nullptr, OPEN_EXISTING, 0, nullptr));
        const DWORD open_error = GetLastError();
        EXPECT_FALSE(writer.valid());
        EXPECT_EQ(open_error, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        EXPECT_FALSE(MoveFileExW(wide.c_str(), (wide + L".moved").c_str(), 0));
        EXPECT_FALSE(DeleteFileW(wide.c_str()));
        EXPECT_THROW(os_->copy_file(helper_, program), platform::PermissionError);

        std::string read;
        held->read_all([&](std::string_view chunk) { read += chunk; });
        EXPECT_EQ(read, contents);
        EXPECT_EQ(os_->run_program(program, {"exit", "7"}), 7);
    }
    write_file(program, "changed once released");
    EXPECT_EQ(read_file(program), "changed once released");

    // Nor is a file that another process holds open for writing taken as unchanged.
    platform::win32::UniqueHandle writer(CreateFileW(wide.c_str(), GENERIC_WRITE,
                                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                     OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(writer.valid());
    EXPECT_THROW(os_->open_denying_writes(program), platform::PermissionError);
}

TEST_F(Win32PlatformTest, MovesAcrossVolumesByCopyAndDelete) {
    // Wine maps the host's tmpfs at Z:\dev\shm, a file system apart from the prefix's drive C:.
    if (!is_directory("Z:\\dev\\shm")) {
        GTEST_SKIP() << "no second volume";
    }
    const std::string other =
        "Z:\\dev\\shm\\win32-platform-test-" + std::to_string(GetCurrentProcessId());
    os_->create_directories(other);
    const std::string source = join_path(other, "\xC3\xA9t\xC3\xA9.db");
    const std::string target = join_path(folder_, "across.db");
    write_file(source, "database");
    os_->move_file(source, target);
    EXPECT_FALSE(os_->exists(source));
    EXPECT_EQ(read_file(target), "database");
    os_->remove_tree(other);
}

// A file that another program holds open for a moment, as a virus scanner does with every new
// executable. Held without delete sharing it cannot be deleted; held with it, it is deleted but
// stays listed until it is let go, so its folder is not empty yet.
struct HeldFileCase {
    const char* what;
    bool share_delete;
    // remove_tree of the folder the file is in, else remove_file of the file.
    bool whole_folder;
    // What the removal reports while the file is held.
    DWORD error_while_held;
};

const HeldFileCase held_file_cases[] = {
    {"folder whose file is held without delete sharing", false, true, ERROR_SHARING_VIOLATION},
    {"folder whose file is held sharing deletion", true, true, ERROR_DIR_NOT_EMPTY},
    {"file held without delete sharing", false, false, ERROR_SHARING_VIOLATION},
};

class Win32HeldFileRemovalTest : public Win32PlatformTest {
  protected:
    void SetUp() override {
        Win32PlatformTest::SetUp();
        tree_ = join_path(folder_, "installer-unpack-\xC3\xA9t\xC3\xA9");
        os_->create_directories(join_path(tree_, "sub"));
        file_ = join_path(tree_, "sub\\setup \xE2\x9C\x93.exe");
        write_file(file_, "program");
    }

    // Starts the helper holding the file for `milliseconds`; returns once it holds it.
    platform::win32::UniqueHandle hold_file(int milliseconds, bool share_delete) {
        const std::string ready = join_path(folder_, "held-" + std::to_string(holds_++) + ".txt");
        std::vector<std::string> arguments = {"hold", file_, std::to_string(milliseconds), ready};
        if (share_delete) {
            arguments.push_back("share-delete");
        }
        DWORD pid = 0;
        auto holder = start_helper(arguments, &pid);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!os_->exists(ready) && WaitForSingleObject(holder.get(), 50) == WAIT_TIMEOUT &&
               std::chrono::steady_clock::now() < deadline) {
        }
        EXPECT_TRUE(os_->exists(ready)) << "the helper never held " << file_;
        return holder;
    }

    void remove(const HeldFileCase& held) {
        if (held.whole_folder) {
            os_->remove_tree(tree_);
        } else {
            os_->remove_file(file_);
        }
    }

    std::string tree_;
    std::string file_;
    int holds_ = 0;
};

TEST_F(Win32HeldFileRemovalTest, AFileLetGoWithinAFewSecondsIsRemovedWithItsFolder) {
    for (const HeldFileCase& held : held_file_cases) {
        SCOPED_TRACE(held.what);
        write_file(file_, "program");
        const auto holder = hold_file(1000, held.share_delete);
        EXPECT_NO_THROW(remove(held));
        EXPECT_FALSE(os_->exists(held.whole_folder ? tree_ : file_));
        ASSERT_EQ(WaitForSingleObject(holder.get(), 30000), WAIT_OBJECT_0);
        os_->create_directories(join_path(tree_, "sub"));
    }
}

// The wait is bounded: a file held on is reported as before, with the system's own reason.
TEST_F(Win32HeldFileRemovalTest, AFileHeldOnIsReportedAfterAFewSeconds) {
    for (const HeldFileCase& held : held_file_cases) {
        SCOPED_TRACE(held.what);
        write_file(file_, "program");
        const auto holder = hold_file(60000, held.share_delete);
        const std::string context = held.whole_folder ? "cannot remove folder '" + tree_ + "'"
                                                      : "cannot delete '" + file_ + "'";
        const std::string reason = platform::win32::error_text(held.error_while_held);
        const std::string expected = held.error_while_held == ERROR_SHARING_VIOLATION
                                         ? platform::in_use_message(context, reason)
                                         : context + ": " + reason;
        const auto started = std::chrono::steady_clock::now();
        try {
            remove(held);
            // Windows 10 deletes a file held sharing deletion at once where the file system can
            // (NTFS), and then its folder too; Wine keeps it listed until it is let go.
            EXPECT_TRUE(held.share_delete && !running_under_wine()) << "removed while held";
        } catch (const platform::OsError& error) {
            EXPECT_EQ(std::string(error.what()), expected);
            EXPECT_EQ(error.code(), std::optional<std::int64_t>(held.error_while_held));
            EXPECT_EQ(dynamic_cast<const platform::FileInUseError*>(&error) != nullptr,
                      held.error_while_held == ERROR_SHARING_VIOLATION);
            const auto waited = std::chrono::steady_clock::now() - started;
            EXPECT_GE(waited, std::chrono::milliseconds(2500));
            EXPECT_LT(waited, std::chrono::seconds(15));
        }
        TerminateProcess(holder.get(), 1);
        ASSERT_EQ(WaitForSingleObject(holder.get(), 30000), WAIT_OBJECT_0);
    }
}

// Windows paths are UTF-16: text that is not UTF-8 has no path it could name.
TEST_F(Win32PlatformTest, InvalidTextInAPathIsAnError) {
    try {
        os_->exists(join_path(folder_, "bad\xFF.txt"));
        ADD_FAILURE() << "an invalid path was used";
    } catch (const platform::OsError& error) {
        EXPECT_NE(std::string(error.what()).find("not valid UTF-8"), std::string::npos)
            << error.what();
    }
}

TEST_F(Win32PlatformTest, PrivateTempFolderGrantsOnlyTheCurrentUser) {
    if (running_under_wine()) {
        GTEST_SKIP() << "Wine reports access lists derived from Unix modes, not the ones set";
    }
    PACL dacl = nullptr;
    platform::win32::LocalMemory<PSECURITY_DESCRIPTOR> descriptor;
    ASSERT_EQ(GetNamedSecurityInfoW(to_wide(folder_, "path").c_str(), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                                    descriptor.out()),
              static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_NE(dacl, nullptr);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(descriptor.get(), &control, &revision));
    EXPECT_NE(control & SE_DACL_PROTECTED, 0) << "the folder inherits its parent's access list";

    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    platform::win32::UniqueHandle token_owner(token);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    ASSERT_TRUE(GetTokenInformation(token, TokenUser, user.data(), size, &size));
    PSID me = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;

    ASSERT_GE(dacl->AceCount, 1);
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        ASSERT_TRUE(GetAce(dacl, i, &ace));
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
        EXPECT_TRUE(EqualSid(reinterpret_cast<PSID>(&allowed->SidStart), me))
            << "entry " << i << " is for someone else";
    }
}

// The access list and integrity label of a file or folder, as SDDL.
std::string security_text(const std::string& path) {
    constexpr SECURITY_INFORMATION parts = DACL_SECURITY_INFORMATION | LABEL_SECURITY_INFORMATION;
    platform::win32::LocalMemory<PSECURITY_DESCRIPTOR> descriptor;
    const DWORD read = GetNamedSecurityInfoW(to_wide(path, "path").c_str(), SE_FILE_OBJECT, parts,
                                             nullptr, nullptr, nullptr, nullptr, descriptor.out());
    if (read != ERROR_SUCCESS) {
        ADD_FAILURE() << "cannot read the security of " << path << ": error " << read;
        return "";
    }
    platform::win32::LocalMemory<wchar_t*> text;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor.get(), SDDL_REVISION_1,
                                                              parts, text.out(), nullptr)) {
        ADD_FAILURE() << "cannot write the security of " << path << " as text";
        return "";
    }
    return platform::win32::to_utf8(text.get(), "security descriptor");
}

TEST_F(Win32PlatformTest, UnpackFolderIsWritableByAdministratorsAndSystemOnlyAtHighIntegrity) {
    const std::string unpack = os_->create_unpack_folder();
    const std::string inside = join_path(unpack, "setup.exe");
    write_file(inside, "program");
    const std::string folder_security = security_text(unpack);
    const std::string file_security = security_text(inside);
    os_->remove_tree(unpack);

    EXPECT_EQ(platform::file_name(unpack).rfind("installer-", 0), 0u);
    EXPECT_EQ(folder_security.find(";;;WD)"), std::string::npos) << folder_security;
    if (running_under_wine()) {
        // Wine 8 keeps neither the access list nor the label given at creation: it turns the
        // list into Unix permissions and reports a list made from those.
        GTEST_SKIP() << "Wine reports access lists derived from Unix modes: " << folder_security;
    }
    // Protected (P): nothing inherited from the temporary folder, where the user has full
    // control; the entries pass on to files (OI) and folders (CI) made inside.
    const std::regex folder_expected(
        R"(D:P(AI)?\(A;OICI;FA;;;BA\)\(A;OICI;FA;;;SY\)S:(AI)?\(ML;OICI;NW;;;HI\))");
    EXPECT_TRUE(std::regex_match(folder_security, folder_expected)) << folder_security;
    // A file unpacked into it carries the same entries, inherited (ID).
    for (const char* entry : {"(A;ID;FA;;;BA)", "(A;ID;FA;;;SY)", "(ML;ID;NW;;;HI)"}) {
        EXPECT_NE(file_security.find(entry), std::string::npos) << entry << " in " << file_security;
    }
    EXPECT_EQ(file_security.find(";;;WD)"), std::string::npos) << file_security;
}

// Whether another thread can take the guard and give it up again. A mutex belongs to the thread
// that took it and may be taken again by it, so exclusion shows only from another thread; the
// second installer is another process, which is no different.
bool free_for_another_thread(platform::Platform& os, const std::string& name) {
    bool taken = false;
    std::thread([&] { taken = os.try_acquire_installer_guard(name) != nullptr; }).join();
    return taken;
}

TEST_F(Win32PlatformTest, InstallerGuardExcludesOthersUntilReleasedOrAbandoned) {
    const std::string name = "Kelmora-Installer-test-" + std::to_string(GetCurrentProcessId());
    auto held = os_->try_acquire_installer_guard(name);
    ASSERT_NE(held, nullptr);
    EXPECT_FALSE(free_for_another_thread(*os_, name));
    held.reset();
    EXPECT_TRUE(free_for_another_thread(*os_, name));

    // A holder that ends without giving it up, as a killed installer does, abandons the mutex.
    std::unique_ptr<platform::InstallerGuard> abandoned;
    std::thread([&] { abandoned = os_->try_acquire_installer_guard(name); }).join();
    ASSERT_NE(abandoned, nullptr);
    EXPECT_NE(os_->try_acquire_installer_guard(name), nullptr);
    EXPECT_THROW(os_->try_acquire_installer_guard("Kelmora\\Installer"), std::invalid_argument);
}

// Another installer is another process, holding the namespace of its own handle.
TEST_F(Win32PlatformTest, AnotherProcessIsRefusedTheGuardUntilItIsGivenUp) {
    const std::string name = "Kelmora-Installer-test-" + std::to_string(GetCurrentProcessId());
    auto held = os_->try_acquire_installer_guard(name);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(os_->run_program(helper_, {"guard", name}), 3);
    held.reset();
    EXPECT_EQ(os_->run_program(helper_, {"guard", name}), 0);
}

bool system_has_private_namespaces() {
    const HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    return GetProcAddress(kernel32, "CreatePrivateNamespaceW") != nullptr &&
           GetProcAddress(kernel32, "AddSIDToBoundaryDescriptor") != nullptr;
}

// Any signed-in user's program can create and hold a mutex under the guard's name in the global
// or the session namespace before an installer starts; none of them may keep the installer out.
TEST_F(Win32PlatformTest, AMutexOfTheGuardsNameTakenFirstByAnotherProgramDoesNotKeepItOut) {
    if (!system_has_private_namespaces()) {
        GTEST_SKIP() << "no private namespaces here (Wine 8): the guard is Global\\<name>";
    }
    const std::string name = "Kelmora-Installer-test-" + std::to_string(GetCurrentProcessId());
    for (const std::string prefix : {"Global\\", "Local\\", ""}) {
        SCOPED_TRACE(prefix + name);
        // Owned by this thread; the guard is tried from another, as a second program would.
        const platform::win32::UniqueHandle squatter(
            CreateMutexW(nullptr, TRUE, to_wide(prefix + name, "mutex name").c_str()));
        ASSERT_TRUE(squatter.valid()) << GetLastError();
        EXPECT_TRUE(free_for_another_thread(*os_, name));
        EXPECT_EQ(os_->run_program(helper_, {"guard", name}), 0);
        ReleaseMutex(squatter.get());
    }
}

// In a console of the helper's own: the tests themselves may run without one.
// In a console window whose code page was 850, the text shows as written: every character of
// several bytes whole, not one sign per byte.
TEST_F(Win32PlatformTest, TextWrittenToAConsoleShowsAsWritten) {
    const std::string log = join_path(folder_, "console-text.txt");
    const std::string text =
        "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 Installer \xC2\xA9 2026 \xE2\x9A\xA0 "
        "\xC3\xA9t\xC3\xA9";
    DWORD helper_pid = 0;
    auto helper = start_helper({"console-text", log, text}, &helper_pid, CREATE_NEW_CONSOLE);
    ASSERT_EQ(WaitForSingleObject(helper.get(), 60000), WAIT_OBJECT_0);
    DWORD status = 1;
    GetExitCodeProcess(helper.get(), &status);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(read_file(log), text);
}

TEST_F(Win32PlatformTest, ThePlatformSwitchesTheConsoleToUtf8AndPutsTheOperatorsCodePageBack) {
    const std::string log = join_path(folder_, "code-pages.txt");
    DWORD helper_pid = 0;
    auto helper = start_helper({"code-pages", log}, &helper_pid, CREATE_NEW_CONSOLE);
    ASSERT_EQ(WaitForSingleObject(helper.get(), 60000), WAIT_OBJECT_0);
    DWORD status = 1;
    GetExitCodeProcess(helper.get(), &status);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(read_file(log), "65001\n850\n");
}

TEST_F(Win32PlatformTest, DescribesTheMachineForTheLog) {
    const std::string os_description = os_->os_description();
    EXPECT_TRUE(
        std::regex_match(os_description, std::regex(R"(Windows \d+\.\d+ \(build \d+(\.\d+)?\).*)")))
        << os_description;
}

}  // namespace
