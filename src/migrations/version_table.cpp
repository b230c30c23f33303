// Reading and writing alembic_version; see version_table.h.
#include "migrations/version_table.h"

#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <utility>
#include <vector>

#include "migrations/errors.h"

namespace migrations {
namespace {

// The table exactly as Alembic creates it, so that either tool can continue the other's work.
constexpr const char* CREATE_VERSION_TABLE =
    "CREATE TABLE alembic_version (\n"
    "\tversion_num VARCHAR(32) NOT NULL, \n"
    "\tCONSTRAINT alembic_version_pkc PRIMARY KEY (version_num)\n"
    ")";

MigrationError database_error(const SQLite::Database& db, const std::string& reason) {
    return MigrationError("cannot read the revision of database '" + db.getFilename() +
                          "': " + reason);
}

std::vector<std::string> read_rows(SQLite::Database& db) {
    SQLite::Statement query(db, "SELECT version_num FROM alembic_version");
    std::vector<std::string> rows;
    while (query.executeStep()) {
        rows.push_back(query.getColumn(0).getString());
    }
    return rows;
}

SeveralRevisions several_revisions(const SQLite::Database& db, std::vector<std::string> rows) {
    const std::string message =
        "cannot read the revision of database '" + db.getFilename() +
        "': alembic_version holds several revisions (" + listed_revisions(rows) +
        ") where it must hold one; which revision its schema is at cannot be told";
    return SeveralRevisions(message, std::move(rows));
}

}  // namespace

std::optional<std::string> current_revision(SQLite::Database& db) {
    std::vector<std::string> rows;
    try {
        rows = read_rows(db);
    } catch (const SQLite::Exception& error) {
        if ((error.getErrorCode() & 0xff) == SQLITE_ERROR) {
            throw VersionTableMissing("database '" + db.getFilename() +
                                      "' has no usable alembic_version table: " + error.what());
        }
        throw database_error(db, error.what());
    }
    if (rows.size() > 1) {
        throw several_revisions(db, std::move(rows));
    }
    return rows.empty() ? std::nullopt : std::optional<std::string>(rows.front());
}

std::optional<std::string> stored_revision(SQLite::Database& db) {
    bool table_exists = false;
    try {
        table_exists = db.tableExists("alembic_version");
    } catch (const SQLite::Exception& error) {
        throw database_error(db, error.what());
    }
    return table_exists ? current_revision(db) : std::nullopt;
}

void stamp_revision(SQLite::Database& db, const std::optional<std::string>& previous,
                    const std::string& revision) {
    if (!previous) {
        if (!db.tableExists("alembic_version")) {
            db.exec(CREATE_VERSION_TABLE);
        }
        SQLite::Statement insert(db, "INSERT INTO alembic_version (version_num) VALUES (?)");
        insert.bind(1, revision);
        insert.exec();
        return;
    }
    SQLite::Statement update(db,
                             "UPDATE alembic_version SET version_num = ? WHERE version_num = ?");
    update.bind(1, revision);
    update.bind(2, *previous);
    if (update.exec() != 1) {
        throw MigrationError("database '" + db.getFilename() +
                             "': alembic_version no longer holds revision '" + *previous + "'");
    }
}

}  // namespace migrations
