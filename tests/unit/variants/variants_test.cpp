// Variant selection, banner shapes and the folder lookups.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_platform.h"
#include "platform/errors.h"
#include "sql_data/paths.h"
#include "sql_data/variants.h"

namespace {

using sql_data::select_variant;

// Decodes UTF-8 into code points; the banners are checked character by character.
std::vector<char32_t> code_points(std::string_view text) {
    std::vector<char32_t> points;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t point = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        points.push_back(point);
        i += static_cast<std::size_t>(length);
    }
    return points;
}

std::size_t trailing_spaces(std::string_view line) {
    const auto last = line.find_last_not_of(' ');
    return last == std::string_view::npos ? line.size() : line.size() - last - 1;
}

struct VariantCase {
    const char* client;
    const char* process_name;
    std::size_t banner_lines;
};

TEST(VariantSelection, OnlyTheExactClientCodeSelectsTheClientVariant) {
    const VariantCase cases[] = {
        {"QKL", "Marvisto", 7},     {"qkl", "Kelmora-R4", 10}, {"QKL ", "Kelmora-R4", 10},
        {" QKL", "Kelmora-R4", 10}, {"", "Kelmora-R4", 10},
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(std::string("client '") + expected.client + "'");
        const auto& variant = select_variant(expected.client);
        EXPECT_EQ(variant.process_name, expected.process_name);
        EXPECT_EQ(variant.ascii_art.size(), expected.banner_lines);
    }
}

// The build names the variant it chose; the banner and process name must come from the same one.
TEST(VariantSelection, TheBuildsNamesAreThoseOfTheSelectedVariant) {
    struct Names {
        const char* app_name;
        const char* app_name_simple;
        const char* app_file;
    };
    const bool client_variant = &sql_data::VARIANT == &sql_data::CLIENT_VARIANT;
    const Names expected = client_variant
                               ? Names{"Marvisto", "Marvisto", "Marvisto-installer.exe"}
                               : Names{"Kelmora R4 Scale", "Kelmora", "Kelmora-R4-installer.exe"};
    SCOPED_TRACE(std::string("client '") + client_config::CLIENT + "'");
    EXPECT_EQ(sql_data::APP_NAME, expected.app_name);
    EXPECT_EQ(sql_data::APP_NAME_SIMPLE, expected.app_name_simple);
    EXPECT_EQ(sql_data::APP_FILE, expected.app_file);
}

void expect_blank_frame(std::span<const std::string_view> art) {
    ASSERT_GE(art.size(), 4u);
    for (const std::size_t index :
         {std::size_t{0}, std::size_t{1}, art.size() - 2, art.size() - 1}) {
        EXPECT_EQ(art[index], "  ") << "line " << index;
    }
}

TEST(VariantBanner, ClientBannerIsThreeLinesOfHeavyBoxDrawing) {
    const auto art = sql_data::CLIENT_VARIANT.ascii_art;
    ASSERT_EQ(art.size(), 7u);
    expect_blank_frame(art);
    for (std::size_t index = 2; index < 5; ++index) {
        const auto points = code_points(art[index]);
        EXPECT_EQ(points.size(), 79u) << "line " << index;
        std::size_t drawn = 0;
        for (const char32_t point : points) {
            const bool heavy_box = point >= 0x2500 && point <= 0x257F;
            EXPECT_TRUE(heavy_box || point == U' ')
                << "line " << index << " has U+" << std::hex << static_cast<unsigned>(point);
            drawn += heavy_box ? 1 : 0;
        }
        EXPECT_GT(drawn, 20u) << "line " << index;
    }
}

TEST(VariantBanner, DefaultBannerIsSixSlantedLinesOfPlainAscii) {
    const auto art = sql_data::DEFAULT_VARIANT.ascii_art;
    ASSERT_EQ(art.size(), 10u);
    expect_blank_frame(art);
    const std::string allowed = " _/\\|^`-.";
    for (std::size_t index = 2; index < 8; ++index) {
        EXPECT_EQ(art[index].size(), 88u) << "line " << index;
        EXPECT_EQ(art[index].find_first_not_of(allowed), std::string_view::npos)
            << "line " << index;
    }
    // The right edge slants: below the ascenders' line, no line ends further right than the
    // one above, and the last ends well left of the first.
    for (std::size_t index = 4; index < 8; ++index) {
        EXPECT_GE(trailing_spaces(art[index]), trailing_spaces(art[index - 1])) << "line " << index;
    }
    EXPECT_GT(trailing_spaces(art[7]), trailing_spaces(art[3]) + 2);
}

TEST(FolderLookups, JoinTheVariantNamesToThePlatformFolders) {
    test_support::FakePlatform platform;
    platform.program_files = "/sandbox/Program Files";
    platform.app_data = "/sandbox/Roaming";
    EXPECT_EQ(sql_data::get_program_files_folder(platform),
              "/sandbox/Program Files/" + std::string(sql_data::APP_NAME_SIMPLE));
    EXPECT_EQ(sql_data::get_temp_files_folder(platform), "/sandbox/Roaming/Kelmtemp");
    EXPECT_EQ(sql_data::get_old_files_folder(platform), "/sandbox/Roaming/Kelmora");
}

TEST(FolderLookups, AFailedLookupIsAnErrorNotABareName) {
    test_support::FakePlatform platform;
    platform.folder_lookup_error = "cannot find the Program Files folder";
    EXPECT_THROW(sql_data::get_program_files_folder(platform), platform::OsError);
    EXPECT_THROW(sql_data::get_temp_files_folder(platform), platform::OsError);
}

}  // namespace
