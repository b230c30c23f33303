// A SQLite database as its owner sees it: the file together with the rollback journal or the
// write-ahead log beside it. Only SQLite knows how to read the pair, so before the installer
// copies or moves a database it has SQLite settle the pair into the file alone, and it checks a
// copy with SQLite before it lets go of the original.
#pragma once

#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "platform/platform.h"

namespace sql_data {

// "<file>-journal", "<file>-wal" and "<file>-shm", the files SQLite keeps beside a database.
std::vector<std::string> companion_files(const std::string& database_file);

enum class Settled { database, not_a_database };

// Brings an existing database file to what the product would see on its next start: SQLite opens
// it read-write (which rolls a hot journal back), checkpoints its WAL into it and truncates the
// WAL, and closes it; afterwards no journal or WAL beside it may hold anything. Waits up to the
// busy timeout for locks of other processes. A file SQLite does not recognise has nothing to
// settle: not_a_database. Throws DatabaseError ("cannot settle database '<file>': <reason>")
// when the database is locked, cannot be written, or a journal or WAL still holds changes.
Settled settle_database(platform::Platform& platform, const std::string& database_file);

// The part of settle_database that works on a connection the caller opened read-write.
// Throws SQLite's exception, or DatabaseError when the WAL cannot be written back.
void settle_open_database(SQLite::Database& database, const std::string& database_file);

// Throws DatabaseError for `operation` when a journal or WAL beside the file holds changes the
// file itself may lack: a WAL with frames, a journal whose header was written. A journal left
// with a zeroed header by a writer that died before touching the file holds nothing.
void ensure_no_pending_changes(platform::Platform& platform, const std::string& database_file,
                               const std::string& operation);

// Deletes the companions left beside a settled database before it is moved away: a WAL found
// beside a database of the same name later would be taken for that database's own. A journal
// or WAL that holds changes is never deleted: DatabaseError.
void remove_stale_companions(platform::Platform& platform, const std::string& database_file);

// Deletes a database file together with whatever companions lie beside it: for a copy of the
// installer's own that failed its check, never for an operator's database.
void remove_database_copy(platform::Platform& platform, const std::string& database_file);

// Opens the file with SQLite and runs PRAGMA quick_check. Throws DatabaseError ("cannot verify
// database '<file>': <first problem>") when it is not a sound database.
void verify_database(const std::string& database_file);

}  // namespace sql_data
