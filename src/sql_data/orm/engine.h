// A handle on one SQLite database file. Creating it opens nothing; the first use opens the one
// connection, which every session and operation then shares until the Engine ends.
#pragma once

#include <memory>
#include <string>

#include <SQLiteCpp/Database.h>

namespace sql_data::orm {

// How long every connection waits for a lock another process holds before it gives up, as
// SQLite clients such as Python's driver do by default: the product, or a tool of it, may still
// be finishing a write when the installer reaches the file.
inline constexpr int BUSY_TIMEOUT_MILLISECONDS = 5000;

class Engine {
  public:
    explicit Engine(std::string path);
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    const std::string& path() const noexcept { return path_; }

    // The shared connection, opened (and the file created when absent) on the first call, with
    // the busy timeout above.
    // Opened in SQLite's serialized mode, so any thread may use it; the data layer adds no
    // locking of its own, so callers use the Engine from one thread at a time. Throws DatabaseError
    // when the file cannot be opened or is not a SQLite database; the next call then tries again.
    SQLite::Database& connection();

    bool is_open() const;

  private:
    std::string path_;
    std::unique_ptr<SQLite::Database> connection_;
};

}  // namespace sql_data::orm
