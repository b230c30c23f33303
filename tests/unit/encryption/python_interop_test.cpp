// Cross-check with an independent Fernet: Python's `cryptography` package, the library the
// main application reads tokens with. It derives the key from the PIN itself, so the whole
// chain (PBKDF2, key text, token format) is compared. Skipped where that Python is missing.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "encryption/data_encryptor.h"

namespace encryption {
namespace {

constexpr const char* PYTHON = "/usr/bin/python3";
constexpr std::string_view SALT = "development-only-kdf-salt27";
constexpr std::string_view PIN = "1234";

// Arguments travel as hex so that nothing needs quoting for the shell.
constexpr std::string_view SCRIPT = R"(
import base64, hashlib, sys
from cryptography.fernet import Fernet
mode, pin, salt, data = sys.argv[1], bytes.fromhex(sys.argv[2]), bytes.fromhex(sys.argv[3]), sys.argv[4]
key = base64.urlsafe_b64encode(hashlib.pbkdf2_hmac("sha256", pin, salt, 100000, 32))
if mode == "encrypt":
    print(Fernet(key).encrypt(bytes.fromhex(data)).decode(), end="")
else:
    print(Fernet(key).decrypt(bytes.fromhex(data)).hex(), end="")
)";

std::string hex(std::string_view bytes) {
    std::string text;
    for (const char byte : bytes) {
        std::array<char, 3> digits{};
        std::snprintf(digits.data(), digits.size(), "%02x", static_cast<unsigned char>(byte));
        text += digits.data();
    }
    return text;
}

bool python_fernet_available() {
    const std::string command =
        std::string(PYTHON) + " -c 'import cryptography.fernet' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Runs the script and returns what it printed; fails the test if it did not exit cleanly.
std::string run_script(std::string_view mode, std::string_view data) {
    const std::string command = std::string(PYTHON) + " -c '" + std::string(SCRIPT) + "' " +
                                std::string(mode) + " " + hex(PIN) + " " + hex(SALT) + " " +
                                std::string(data);
    FILE* raw_pipe = popen(command.c_str(), "r");
    if (raw_pipe == nullptr) {
        ADD_FAILURE() << "cannot start " << PYTHON;
        return {};
    }
    std::string output;
    std::array<char, 256> buffer{};
    std::size_t count = 0;
    while ((count = std::fread(buffer.data(), 1, buffer.size(), raw_pipe)) > 0) {
        output.append(buffer.data(), count);
    }
    const int status = pclose(raw_pipe);
    EXPECT_EQ(status, 0) << "python " << mode << " failed";
    return output;
}

TEST(PythonInterop, EachSideReadsTheOthersTokens) {
    if (!python_fernet_available()) {
        GTEST_SKIP() << PYTHON << " with the cryptography package is not installed";
    }
    const DataEncryptor encryptor(PIN, SALT);
    const std::string text = "Ñandú — 測試 ✅ 12345678";

    EXPECT_EQ(run_script("decrypt", hex(encryptor.encrypt(text))), hex(text));

    const auto python_token = run_script("encrypt", hex(text));
    EXPECT_EQ(encryptor.decrypt(python_token), text);
}

}  // namespace
}  // namespace encryption
