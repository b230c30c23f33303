// End to end: the installer stops running processes named like the product and its API
// executable, real processes started here, and leaves every other process, itself included and
// those outside its PID namespace. The tests run in a namespace of their own (e2e_main.cpp), so
// the processes an installer run finds are the ones started here.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "installer_copy.h"
#include "named_process.h"
#include "sandbox.h"
#include "sql_data/variants.h"

namespace {

namespace fs = std::filesystem;
using test_support::NamedProcess;
using test_support::RunResult;
using test_support::Sandbox;

const std::string SOURCE_DIR = INSTALLER_SOURCE_DIR;
const std::string PROCESS_NAME(sql_data::PROCESS_NAME);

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

TEST_F(ProcessShutdown, AnInstallerInAPidNamespaceOfItsOwnLeavesTheProcessesOutsideIt) {
    NamedProcess product(helpers, PROCESS_NAME + "-outside-the-namespace");

    const RunResult result = sandbox.run(IN_OWN_PID_NAMESPACE, SOURCE_DIR, {installer});
    if (result.exit_status == 125) {
        GTEST_SKIP() << "no PID namespace can be made here: " << result.err;
    }
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
    EXPECT_TRUE(product.running());
    EXPECT_EQ(result.out.find("Killing process"), std::string::npos) << result.out;
}

}  // namespace
