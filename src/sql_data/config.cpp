// The data layer's start-up and its shared objects; see config.h.
#include "sql_data/config.h"

#include <memory>
#include <stdexcept>

#include "platform/path_text.h"
#include "sql_data/models/members.h"
#include "sql_data/models/tests_energy.h"
#include "sql_data/models/tests_primary.h"
#include "sql_data/models/tests_segmental.h"
#include "sql_data/paths.h"

namespace sql_data {
namespace {

// The process's one data layer.
std::unique_ptr<DataLayer>& shared_data_layer() {
    static std::unique_ptr<DataLayer> data_layer;
    return data_layer;
}

DataLayer& initialised_data_layer() {
    auto& data_layer = shared_data_layer();
    if (!data_layer) {
        throw std::logic_error("the data layer is used before initialize_data_layer()");
    }
    return *data_layer;
}

}  // namespace

std::string prepare_default_database(platform::Platform& platform) {
    // The sub-folder is "Kelmora" in every variant.
    const std::string folder = platform::join_path(get_program_files_folder(platform), "Kelmora");
    platform.create_directories(folder);
    return platform::join_path(folder, "database.db");
}

DataLayer::DataLayer(platform::Platform& platform)
    : engine_(prepare_default_database(platform)), session_local_(engine_) {
    orm::register_model<Member>(base_);
    orm::register_model<TestPrimary>(base_);
    orm::register_model<TestEnergy>(base_);
    orm::register_model<TestSegmental>(base_);
    base_.create_missing_tables(engine_);
}

void initialize_data_layer(platform::Platform& platform) {
    auto& data_layer = shared_data_layer();
    if (data_layer) {
        throw std::logic_error("initialize_data_layer() runs once per process");
    }
    data_layer = std::make_unique<DataLayer>(platform);
}

orm::Engine& engine() {
    return initialised_data_layer().engine();
}
orm::SessionFactory& SessionLocal() {
    return initialised_data_layer().session_local();
}
orm::Registry& Base() {
    return initialised_data_layer().base();
}

}  // namespace sql_data
