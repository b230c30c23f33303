// End to end: the installer run as root over user folders that belong to another user
// ("nobody"), who planted links in them into a folder only root may change. Whatever the run
// does there, it reaches no further than that user could: nothing in root's folder is created,
// changed or removed, and nothing root alone may read ends up in the user's folders. A link the
// user may follow, into a folder of the user's own, works as before.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <utility>

#include "member_database.h"
#include "product_databases.h"
#include "sandbox.h"
#include "sql_data/variants.h"

namespace {

namespace fs = std::filesystem;
using test_support::database_bytes;
using test_support::read_file;
using test_support::Sandbox;
using test_support::write_file;

const std::string INSTALLER = INSTALLER_PROGRAM;
const std::string SOURCE_DIR = INSTALLER_SOURCE_DIR;

// The user the folders belong to: "nobody" on Debian, whether or not it is listed.
constexpr uid_t USER_ID = 65534;
constexpr gid_t USER_GROUP = 65534;

// The one member of the database in root's private folder.
const std::string ROOT_ONLY_MEMBER = "root-only-member-3f9c";

// What a file or folder is in itself (a link is not followed), with its contents.
std::string describe(const fs::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return "unreadable";
    }
    std::string text = std::to_string(status.st_mode) + " " + std::to_string(status.st_uid) + ":" +
                       std::to_string(status.st_gid) + " " + std::to_string(status.st_mtim.tv_sec) +
                       "." + std::to_string(status.st_mtim.tv_nsec);
    if (S_ISREG(status.st_mode)) {
        text += " " + read_file(path);
    } else if (S_ISLNK(status.st_mode)) {
        text += " -> " + fs::read_symlink(path).string();
    }
    return text;
}

// Every entry below `folder`, as describe() has it.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> entries{{".", describe(folder)}};
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        entries[fs::relative(entry.path(), folder).string()] = describe(entry.path());
    }
    return entries;
}

// Hands a file, folder or link, and whatever a folder holds, to the user.
void give_to_user(const fs::path& path) {
    ASSERT_EQ(::lchown(path.c_str(), USER_ID, USER_GROUP), 0) << path;
    if (fs::is_directory(fs::symlink_status(path))) {
        for (const auto& entry : fs::recursive_directory_iterator(path)) {
            ASSERT_EQ(::lchown(entry.path().c_str(), USER_ID, USER_GROUP), 0) << entry.path();
        }
    }
}

// A link the user planted: made, then handed to the user.
void plant_link(const fs::path& target, const fs::path& link) {
    fs::create_directories(link.parent_path());
    fs::create_symlink(target, link);
    give_to_user(link);
}

std::string expand(std::string text, const Sandbox& sandbox) {
    for (const auto& [name, value] :
         {std::pair<std::string, std::string>{"<data>", sandbox.data_folder()},
          {"<home>", sandbox.home()},
          {"<old>", sandbox.old_installation_folder()}}) {
        for (auto at = text.find(name); at != std::string::npos; at = text.find(name, at)) {
            text.replace(at, name.size(), value);
            at += value.size();
        }
    }
    return text;
}

// The contents of every regular file below `folder`, by path.
std::map<std::string, std::string> file_contents(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (fs::is_regular_file(fs::symlink_status(entry.path()))) {
            files[entry.path().string()] = read_file(entry.path());
        }
    }
    return files;
}

// Whether any file below `folder` holds `text`.
bool any_file_holds(const fs::path& folder, const std::string& text) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (fs::is_regular_file(fs::symlink_status(entry.path())) &&
            read_file(entry.path()).find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// The sandbox's user folders, the user's; "sys" beside them, root's, which the user may enter
// and read but not change; and in it "private", which the user may not even enter.
class UserFolders {
  public:
    UserFolders() {
        fs::permissions(sandbox.path(), fs::perms(0755));
        fs::create_directories(sys() / "private");
        fs::permissions(sys(), fs::perms(0755));
        fs::permissions(sys() / "private", fs::perms(0700));
        write_file(sys() / "private/database.db", database_bytes(ROOT_ONLY_MEMBER, true));
        fs::create_directories(sys() / "logs");
        fs::create_directories(sys() / "docs");
        fs::create_directories(sys() / "dataroot");
        write_file(sys() / "system.db", test_support::older_product_database());
    }

    fs::path sys() const { return sandbox.path("sys"); }

    // The user's folders as they are before the run: given to the user after the case laid
    // its files and links in them. The temporary folder too: an elevated installer's is the one
    // in the user's profile.
    void hand_over() {
        give_to_user(sandbox.app_data());
        give_to_user(sandbox.home());
        give_to_user(sandbox.path("tmp"));
    }

    Sandbox sandbox;
};

struct LinkCase {
    const char* name;
    std::function<void(UserFolders&)> plant;
    int exit_status;
    // What the run says about the refusal; "<data>", "<home>" and "<old>" stand for the data
    // folder, the home folder and the older installation's folder.
    std::string says;
};

void PrintTo(const LinkCase& test, std::ostream* out) {
    *out << test.name;
}

// Runs only as root: nobody else can give the sandbox's folders to another user.
class AsRoot : public ::testing::Test {
  protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "the installer must run as root to be given folders of another user";
        }
    }
};

class PlantedLinks : public AsRoot, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(PlantedLinks, ReachNoFurtherThanTheUserCould) {
    UserFolders folders;
    const Sandbox& sandbox = folders.sandbox;
    GetParam().plant(folders);
    folders.hand_over();
    const auto before = snapshot(folders.sys());
    const auto users_files = file_contents(sandbox.app_data());

    const auto result = sandbox.run(INSTALLER, SOURCE_DIR);
    EXPECT_EQ(result.exit_status, GetParam().exit_status) << result.out << result.err;
    EXPECT_NE(result.out.find(expand(GetParam().says, sandbox)), std::string::npos)
        << result.out << result.err;
    EXPECT_EQ(snapshot(folders.sys()), before) << result.out << result.err;
    for (const auto& [path, contents] : users_files) {
        EXPECT_TRUE(fs::exists(path) && read_file(path) == contents) << path << " was lost";
    }
    EXPECT_FALSE(any_file_holds(sandbox.app_data(), ROOT_ONLY_MEMBER));
    EXPECT_FALSE(any_file_holds(sandbox.home(), ROOT_ONLY_MEMBER));
}

const LinkCase LINK_CASES[] = {
    {"LogsFolderLeadsIntoRootsFolder",
     [](UserFolders& folders) {
         plant_link(folders.sys() / "logs", folders.sandbox.data_folder() + "/logs");
     },
     // The log goes to the temporary folder instead, and the console line says why.
     0, "' instead: cannot create '<data>/logs/install-"},
    {"DocumentsLeadsIntoRootsFolder",
     [](UserFolders& folders) {
         write_file(folders.sandbox.data_folder() + "/database.db", database_bytes("live", false));
         plant_link(folders.sys() / "docs", folders.sandbox.home() + "/Documents");
     },
     1,
     "   Failed to check encryption status: cannot create folder '<home>/Documents/" +
         std::string(sql_data::APP_NAME_SIMPLE) + "': Permission denied\n"},
    {"DataFolderLeadsIntoRootsFolder",
     [](UserFolders& folders) {
         plant_link(folders.sys() / "dataroot", folders.sandbox.data_folder());
     },
     1, "cannot open database '<data>/database.db': unable to open database file\n"},
    {"DatabaseLeadsToRootsDatabase",
     [](UserFolders& folders) {
         plant_link(folders.sys() / "system.db", folders.sandbox.data_folder() + "/database.db");
     },
     1, ": attempt to write a readonly database\n"},
    {"DatabaseLeadsToANewFileInRootsFolder",
     [](UserFolders& folders) {
         plant_link(folders.sys() / "created.db", folders.sandbox.data_folder() + "/database.db");
     },
     1,
     "cannot upgrade '<data>/database.db': whether it is encrypted cannot be told (cannot open "
     "database '<data>/database.db': unable to open database file)"},
    {"OlderFolderLeadsIntoRootsPrivateFolder",
     [](UserFolders& folders) {
         fs::create_directories(folders.sandbox.app_data());
         plant_link(folders.sys() / "private", folders.sandbox.old_installation_folder());
     },
     1, "cannot tell whether '<old>/database.db' exists: Permission denied\n"},
};

INSTANTIATE_TEST_SUITE_P(UserRights, PlantedLinks, ::testing::ValuesIn(LINK_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// The user keeps the data folder elsewhere, through a link of their own into a folder of their
// own: the run works there as it does in place, and what it makes there is the user's.
class UserRights : public AsRoot {};

TEST_F(UserRights, ADataFolderTheUserLinkedToAFolderOfTheirsWorks) {
    UserFolders folders;
    const Sandbox& sandbox = folders.sandbox;
    const fs::path elsewhere = sandbox.home() + "/elsewhere";
    fs::create_directories(elsewhere);
    plant_link(elsewhere, sandbox.data_folder());
    folders.hand_over();

    const auto result = sandbox.run(INSTALLER, SOURCE_DIR);
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
    struct stat database {};
    ASSERT_EQ(::stat((elsewhere / "database.db").c_str(), &database), 0) << result.out;
    EXPECT_EQ(database.st_uid, USER_ID);
    EXPECT_TRUE(fs::is_symlink(sandbox.data_folder()));
    EXPECT_EQ(fs::status(elsewhere / "logs").type(), fs::file_type::directory);
}

}  // namespace
