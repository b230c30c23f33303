// Whether a database file carries the encryption marker table, read on a connection of its own
// that is closed before the answer is returned, so that the file can be copied or moved right
// after. The reading is kept: the database stage reads the marker of a file once and passes the
// reading on to the steps that decide by it.
#pragma once

#include <exception>
#include <optional>
#include <string>

namespace installer {

class EncryptionMarkerReading {
  public:
    // Reads the marker; a file that cannot be read as a database keeps the error instead.
    explicit EncryptionMarkerReading(const std::string& database_file);

    // Whether the file carries the marker table. Throws what reading it threw (DatabaseError
    // when the file cannot be read as a database), whenever it is asked.
    bool marked() const;

  private:
    std::optional<bool> marked_;
    std::exception_ptr error_;
};

}  // namespace installer
