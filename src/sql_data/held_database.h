// An older installation's database held still while the installer takes it over: settled as
// settle_database does, then kept under SQLite's exclusive lock until the holder ends, so that
// no other program can commit to it between the settle, the copy and the removal of its folder.
// A writer meanwhile waits, or gives up with "database is locked"; in rollback-journal mode it
// never commits a row that the copy lacks, since once the folder is gone its journal has nowhere
// to go. In WAL mode on POSIX, a connection that was already waiting for the lock when the files
// were deleted can still append to the deleted log after the lock is let go.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>

#include "platform/platform.h"

namespace sql_data {

class HeldDatabase {
  public:
    // Waits up to the busy timeout for other programs' locks. A file SQLite does not recognise
    // has no lock to take and is held by nobody (the copy's own check then refuses it). Throws
    // DatabaseError ("cannot settle database '<file>': <reason>") as settle_database does, and
    // when another program keeps writing into the WAL between the settle and the lock.
    HeldDatabase(platform::Platform& platform, const std::string& database_file);
    HeldDatabase(const HeldDatabase&) = delete;
    HeldDatabase& operator=(const HeldDatabase&) = delete;
    ~HeldDatabase();

    // What the held database holds, read on the holder's own connection (any other would wait
    // for the lock). A file that is no database has no tables: DatabaseError; and counts as
    // holding data, as holds_operator_data says.
    bool has_table(const std::string& table);
    bool holds_operator_data();

    // Copies the file, as it is under the lock, to a new file (Platform::copy_to_new_file),
    // through a handle that stays open as long as the lock: on POSIX, closing any descriptor of
    // the file would drop this process's lock on it.
    void copy_to_new_file(const std::string& to);

    // The file's size, and its whole contents read through the same handle as the copies, as
    // they are under the lock.
    std::uint64_t size();
    void read_all(const std::function<void(std::string_view)>& consume);

    // Lets go of the lock and the file (Windows deletes no file that is still open) before the
    // holder ends.
    void release() noexcept;

  private:
    platform::Platform& platform_;
    std::string file_;
    std::unique_ptr<SQLite::Database> connection_;
    std::unique_ptr<SQLite::Transaction> lock_;
    std::unique_ptr<platform::HeldFile> opened_;
};

}  // namespace sql_data
