// The data layer's start-up: the default database under Program Files, its engine, the session
// factory SessionLocal and the model registry Base, with the four measurement tables created
// when missing. These three shared objects are the data layer's only global state: created
// once per process by initialize_data_layer and kept until the process ends.
#pragma once

#include <string>

#include "platform/platform.h"
#include "sql_data/orm/engine.h"
#include "sql_data/orm/registry.h"
#include "sql_data/orm/session.h"

namespace sql_data {

// The default database and its objects, brought up in order: database path, folder, engine,
// session factory, registry, the four measurement models, missing tables. Nothing is caught:
// a folder that cannot be created or a file that is not a SQLite database stops it with an
// error naming the path and the reason.
class DataLayer {
  public:
    explicit DataLayer(platform::Platform& platform);
    DataLayer(const DataLayer&) = delete;
    DataLayer& operator=(const DataLayer&) = delete;

    orm::Engine& engine() noexcept { return engine_; }
    orm::SessionFactory& session_local() noexcept { return session_local_; }
    orm::Registry& base() noexcept { return base_; }

  private:
    orm::Engine engine_;
    orm::SessionFactory session_local_;
    orm::Registry base_;
};

// <Program Files>/<APP_NAME_SIMPLE>/Kelmora/database.db, with its folder created.
std::string prepare_default_database(platform::Platform& platform);

// Brings the process's data layer up; must run once, before any accessor below. A second call
// throws std::logic_error; a failed call leaves the data layer uninitialised.
void initialize_data_layer(platform::Platform& platform);

// The shared objects; each throws std::logic_error before initialisation.
orm::Engine& engine();
orm::SessionFactory& SessionLocal();
orm::Registry& Base();

}  // namespace sql_data
