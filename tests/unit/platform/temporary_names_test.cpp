// The names of the platform's temporary files and folders: what they look like, and which names
// are taken for them; a name that is not exactly of the form is never taken.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "platform/temporary_names.h"

namespace {

using platform::is_unpack_folder_name;
using platform::staged_target_name;

// With words 0, 1, 2, … the first tag is "abcdef", so the alphabet starts at 'a' and successive
// words give successive letters; the eleven later tags hold 66 more letters, which leaves room for
// all 62 of a–z, A–Z and 0–9 to turn up.
TEST(TemporaryNames, RandomTagsAreSixLettersOrDigitsFromTheWholeAlphabet) {
    // Captured by reference, so each call of counting continues the same count across every draw
    // in the test.
    std::uint64_t next = 0;
    const auto counting = [&] { return next++; };
    EXPECT_EQ(platform::random_tag(counting), "abcdef");
    std::set<char> letters;
    for (int draw = 0; draw < 11; ++draw) {
        const std::string tag = platform::random_tag(counting);
        letters.insert(tag.begin(), tag.end());
        // Every tag must also make a valid unpack folder name and a staging copy name whose target
        // reads back as "database.db".
        EXPECT_TRUE(is_unpack_folder_name(platform::unpack_folder_name(tag))) << tag;
        EXPECT_EQ(staged_target_name(platform::staging_copy_name("database.db", tag)),
                  "database.db");
    }
    EXPECT_EQ(letters.size(), 62u);
    // A set holds each letter at most once, so a sum of 4 means the upper-case and digit ranges
    // were reached at both ends.
    EXPECT_EQ(letters.count('A') + letters.count('Z') + letters.count('0') + letters.count('9'),
              4u);
}

// The accepted form is a dot, a non-empty target, a dot and exactly six letters or digits. Only
// the first dot is stripped, so "..database.db.AbC123" keeps ".database.db", while "..AbC123"
// would leave an empty target and is refused.
TEST(TemporaryNames, AStagedCopysNameGivesItsTargetOnlyWhenExactlyOfTheForm) {
    const struct {
        const char* name;
        std::optional<std::string> target;
    } cases[] = {
        {".database.db.AbC123", "database.db"},
        {".database-1797500000.bak.x9Y8z7", "database-1797500000.bak"},
        {".a.XXXXXX", "a"},
        {"..database.db.AbC123", ".database.db"},
        {"database.db", std::nullopt},
        {".database.db", std::nullopt},
        {"database.db.AbC123", std::nullopt},
        {".database.db.toolong1", std::nullopt},
        {".database.db.AbC12", std::nullopt},
        {".database.db.AbC-23", std::nullopt},
        {".database.db_AbC123", std::nullopt},
        {".database.db.AbC123.tmp", std::nullopt},
        {"..AbC123", std::nullopt},
        {".AbC123", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto target = staged_target_name(test.name);
        // The result is turned into a std::optional<std::string> so that it compares with the
        // expected value, std::nullopt included.
        EXPECT_EQ(target ? std::optional<std::string>(*target) : std::nullopt, test.target);
    }
}

// An unpack folder name is the prefix "installer-unpack-" plus a six-character tag, matched
// case-sensitively with nothing before or after it; "installer-unpack-AbC12." fails because '.' is
// not a letter or digit.
TEST(TemporaryNames, UnpackFolderNamesAreTakenOnlyWhenExactlyOfTheForm) {
    EXPECT_EQ(platform::unpack_folder_name("XXXXXX"), "installer-unpack-XXXXXX");
    for (const char* name : {"installer-unpack-AbC123", "installer-unpack-000000"}) {
        EXPECT_TRUE(is_unpack_folder_name(name)) << name;
    }
    for (const char* name : {"installer-unpack-AbC12", "installer-unpack-AbC1234",
                             "installer-unpack-AbC12.", "installer-AbC123", "installer-unpack-",
                             "Installer-unpack-AbC123", "xinstaller-unpack-AbC123"}) {
        EXPECT_FALSE(is_unpack_folder_name(name)) << name;
    }
}

}  // namespace
