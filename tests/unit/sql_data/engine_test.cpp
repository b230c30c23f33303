// The engine: lazy opening, waiting on another writer's lock, and files it must refuse without
// changing them.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "database_probe.h"
#include "sql_data/orm/errors.h"
#include "sql_data/orm/registry.h"
#include "temp_folder.h"

namespace {

namespace orm = sql_data::orm;

// Constructing an Engine touches nothing on disk. The first query through it opens the connection
// and creates the file, so the file and is_open change only after table_exists runs.
TEST(Engine, OpensTheFileOnFirstUseOnly) {
    test_support::TempFolder folder;
    const std::string path = folder / "database.db";
    orm::Engine engine(path);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(engine.is_open());

    // The new file holds no tables, so the result is false, but the call has still opened the
    // connection.
    EXPECT_FALSE(orm::table_exists(engine, "core_software"));

    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_TRUE(engine.is_open());
}

TEST(Engine, WaitsForALockThatAnotherWriterReleases) {
    test_support::TempFolder folder;
    const std::string path = folder / "database.db";
    sql_data_test::execute(path, "CREATE TABLE members (id INTEGER PRIMARY KEY)");
    SQLite::Database writer(path, SQLite::OPEN_READWRITE);
    // The exclusive lock blocks readers as well. The thread commits after 300 ms, and the engine's
    // read has to outlast that wait instead of failing.
    writer.exec("BEGIN EXCLUSIVE");
    std::thread finish_later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        writer.exec("COMMIT");
    });
    orm::Engine engine(path);
    // Without a busy timeout the first read would fail at once with "database is locked".
    EXPECT_NO_THROW(EXPECT_FALSE(orm::table_exists(engine, "core_software")));
    // Join before the writer goes out of scope, because the thread captures it by reference.
    finish_later.join();
}

TEST(Engine, RefusesAFileThatIsNotADatabaseAndLeavesItAlone) {
    // Three contents SQLite rejects as not a database: short text, a page of filler, and a file
    // whose start looks like a header but whose remaining bytes are filler.
    const std::string cases[] = {
        "not a database\n",
        std::string(4096, 'x'),
        "SQLite format 3" + std::string(8192, '\x7f'),
    };
    for (const auto& contents : cases) {
        test_support::TempFolder folder;
        const std::string path = folder / "database.db";
        test_support::write_file(path, contents);
        orm::Engine engine(path);

        try {
            engine.connection();
            FAIL() << "expected a DatabaseError";
        } catch (const orm::DatabaseError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "cannot open database '" + path + "': file is not a database");
        }
        // A refused open leaves the engine closed, the bytes unchanged, and the folder holding
        // only this one file, so no journal or other companion was created beside it.
        EXPECT_FALSE(engine.is_open());
        EXPECT_EQ(test_support::read_file(path), contents);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                                std::filesystem::directory_iterator()),
                  1);
    }
}

TEST(Engine, NamesTheFileWhenItsFolderIsMissing) {
    test_support::TempFolder folder;
    // The parent folder does not exist. The error keeps SQLite's own reason and names the full
    // path.
    const std::string path = folder / "missing/database.db";
    orm::Engine engine(path);
    try {
        engine.connection();
        FAIL() << "expected a DatabaseError";
    } catch (const orm::DatabaseError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "cannot open database '" + path + "': unable to open database file");
    }
}

}  // namespace
