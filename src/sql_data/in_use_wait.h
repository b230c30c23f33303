// Opening a database connection that waits while another program holds the file open without
// sharing it (say, a virus scanner or a backup program on Windows). SQLite waits out other
// connections' locks itself, for the busy timeout, but gives up on a file it cannot open at all
// after about a second and a half, with nothing but "unable to open database file".
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <SQLiteCpp/Database.h>

#include "platform/platform.h"

namespace sql_data {

// Opens `database_file` with `flags` and the busy timeout. While the open fails because the file
// is in use by another program (Platform::in_use_reason of the OS error SQLite met), it is tried
// again after pauses for as long as the busy timeout. Still in use after that: DatabaseError
// "cannot <operation> '<file>': the file is in use by another program (<OS reason>)", with the
// OS error as a nested FileInUseError. Any other failure: SQLite's exception, as it came.
std::unique_ptr<SQLite::Database> open_waiting_while_in_use(platform::Platform& platform,
                                                            const std::string& database_file,
                                                            int flags, std::string_view operation);

}  // namespace sql_data
