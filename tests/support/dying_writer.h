// Databases as a product killed in the middle of its work leaves them: a hot rollback journal
// beside a torn file, or committed transactions still only in the write-ahead log. Made by a
// real SQLite writer in a child process that dies with the database open.
#pragma once

#include <string>

namespace test_support {

enum class Leftover { hot_journal, cold_journal, wal };

// Creates `file` with a members table holding `rows` committed rows (and the encryption marker
// table when `marked`), then leaves it as the leftover says:
// - hot_journal: a transaction that rewrote every row and added as many more spilled its pages
//   into the file before the writer died; only the journal leads back to the committed rows;
// - cold_journal: the same transaction died before anything reached the file: the file is whole
//   and its journal still has the zeroed header SQLite starts with;
// - wal: the second half of the rows was committed to the WAL and never written back.
void leave_dying_writer_database(const std::string& file, Leftover leftover, int rows, bool marked);

// What SQLite reads from the file alone, copied away from its journal or WAL:
// "<rows>:<half-written rows>", or the error's text when it cannot be read.
std::string rows_in_file_alone(const std::string& file);

// The same count read from the file as it lies, together with whatever lies beside it.
std::string rows_in_place(const std::string& file);

}  // namespace test_support
