// Shared fixture of the installer's unit tests; see installer_fixture.h.
#include "installer_fixture.h"

#include "sql_data/variants.h"

namespace test_support {

InstallerTest::InstallerTest() {
    for (const char* name : {"sqlite3.exe", "sqlite3_analyzer.exe", "sqldiff.exe", "kelmapi.exe", "PDFtoPrinter.exe"}) {
        write_payload_file(name);
    }
}

void InstallerTest::write_payload_file(const std::string& name) {
    write_file(platform.root("payload/" + name), "stand-in " + name);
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
        installer_ = std::make_unique<installer::ApplicationInstaller>(platform, TEST_MASTER_PIN);
    }
    return *installer_;
}

}  // namespace test_support
