// End to end: the installer stops running processes named like the product and its API
// executable, real processes started here, and leaves every other process, itself included.
// Every installer run stops such processes machine-wide, so these tests take turns with the
// other installer runs (installer_runs_lock.cpp) and check only their own processes' lines.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "installer_copy.h"
#include "sandbox.h"
#include "sql_data/variants.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using test_support::RunResult;
using test_support::Sandbox;

const std::string SOURCE_DIR = INSTALLER_SOURCE_DIR;
const std::string PROCESS_NAME(sql_data::PROCESS_NAME);

// SIGTERM ignored from construction to destruction; an ignored signal stays ignored across
// exec, so a program started meanwhile ignores it too.
class SigtermIgnored {
  public:
    SigtermIgnored() {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGTERM, &ignore, &previous_);
    }
    SigtermIgnored(const SigtermIgnored&) = delete;
    SigtermIgnored& operator=(const SigtermIgnored&) = delete;
    ~SigtermIgnored() { sigaction(SIGTERM, &previous_, nullptr); }

  private:
    struct sigaction previous_ = {};
};

// A copy of /bin/sleep running under a name of the test's choosing (the listing names a process
// by its executable's file name); killed and reaped when the object goes.
class NamedProcess {
  public:
    NamedProcess(const fs::path& folder, const std::string& name, bool ignores_sigterm = false)
        : name_(name) {
        const fs::path program = folder / name;
        fs::copy_file("/bin/sleep", program);
        std::string program_text = program.string();
        std::string duration = "600";
        char* argv[] = {program_text.data(), duration.data(), nullptr};
        std::optional<SigtermIgnored> ignored;
        if (ignores_sigterm) {
            ignored.emplace();
        }
        const int error = posix_spawn(&pid_, program_text.c_str(), nullptr, nullptr, argv, environ);
        ignored.reset();
        if (error != 0) {
            throw std::runtime_error("cannot start " + program_text);
        }
        wait_until_listed();
    }
    NamedProcess(const NamedProcess&) = delete;
    NamedProcess& operator=(const NamedProcess&) = delete;
    ~NamedProcess() {
        kill(pid_, SIGKILL);
        reap();
    }

    const std::string& name() const { return name_; }
    pid_t pid() const { return pid_; }

    // The installer's console line for this process, up to its end.
    std::string killing_line(const std::string& out) const {
        const std::string announcement =
            "Killing process " + name_ + " (PID: " + std::to_string(pid_) + ") ... ";
        const auto at = out.find(announcement);
        if (at == std::string::npos) {
            return "";
        }
        return out.substr(at, out.find('\n', at) - at);
    }

    // Running, as opposed to ended (even if not yet reaped).
    bool running() {
        if (exit_status_ < 0) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exit_status_ = status;
            }
        }
        return exit_status_ < 0;
    }

    bool ended_by_sigterm() {
        return !running() && WIFSIGNALED(exit_status_) && WTERMSIG(exit_status_) == SIGTERM;
    }

  private:
    // posix_spawn returns once exec succeeded; this only makes sure /proc already tells the name.
    void wait_until_listed() const {
        const fs::path exe = "/proc/" + std::to_string(pid_) + "/exe";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        std::error_code error;
        while (fs::read_symlink(exe, error).filename() != name_ &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    void reap() {
        if (exit_status_ < 0) {
            waitpid(pid_, &exit_status_, 0);
        }
    }

    std::string name_;
    pid_t pid_ = 0;
    int exit_status_ = -1;
};

class ProcessShutdown : public ::testing::Test {
  protected:
    RunResult run_installer() const { return sandbox.run(installer, SOURCE_DIR); }

    Sandbox sandbox;
    const fs::path helpers = sandbox.path("helpers");
    // Named with the product's fragment, so that only the own-process rule spares it.
    const std::string installer = test_support::copy_unbundled_installer(
        sandbox.path("payload"), PROCESS_NAME + "-installer-under-test");

    void SetUp() override { fs::create_directories(helpers); }
};

TEST_F(ProcessShutdown, StopsTheProductAndItsApiInAnyLetterCaseAndNothingElse) {
    NamedProcess product(helpers, PROCESS_NAME + "-helper");
    NamedProcess api(helpers, "KELMAPI.EXE");
    NamedProcess unrelated(helpers, "unrelated-helper");

    const RunResult result = run_installer();
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
    for (NamedProcess* stopped : {&product, &api}) {
        EXPECT_EQ(stopped->killing_line(result.out),
                  "Killing process " + stopped->name() +
                      " (PID: " + std::to_string(stopped->pid()) + ") ... Done!")
            << result.out;
        EXPECT_TRUE(stopped->ended_by_sigterm()) << stopped->name();
    }
    EXPECT_TRUE(unrelated.running());
    EXPECT_EQ(result.out.find("unrelated-helper"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("Killing process " + PROCESS_NAME + "-installer-under-test"),
              std::string::npos)
        << result.out;
    // The shutdown comes before the component stages.
    EXPECT_LT(result.out.find(product.killing_line(result.out)),
              result.out.find("Installing API ..."));
}

TEST_F(ProcessShutdown, AProcessThatIgnoresTerminationIsReportedAndTheRunGoesOn) {
    NamedProcess stubborn(helpers, PROCESS_NAME + "-stubborn", true);
    NamedProcess product(helpers, PROCESS_NAME + "-helper");

    const RunResult result = run_installer();
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
    EXPECT_EQ(stubborn.killing_line(result.out),
              "Killing process " + stubborn.name() + " (PID: " + std::to_string(stubborn.pid()) +
                  ") ... Failed to kill " + stubborn.name() + ": process " +
                  std::to_string(stubborn.pid()) + " is still running after 5 seconds")
        << result.out;
    EXPECT_TRUE(stubborn.running());
    EXPECT_EQ(product.killing_line(result.out), "Killing process " + product.name() + " (PID: " +
                                                    std::to_string(product.pid()) + ") ... Done!")
        << result.out;
    EXPECT_NE(result.err.find("✅ Installation Completed Successfully"), std::string::npos)
        << result.err;
}

}  // namespace
