// The text form of a user record.
#include <gtest/gtest.h>

#include <sstream>

#include "sql_data/models/users.h"

namespace {

TEST(User, TextForm) {
    sql_data::User admin{.id = 1,
                         .name = "Admin",
                         .last_name = "Admin",
                         .username = "admin",
                         .is_admin = true,
                         .have_clean_password = false};
    EXPECT_EQ(sql_data::to_string(admin),
              "<User(id=1, username='admin', is_admin=True), have_clean_password='False'>");

    sql_data::User unsaved{.username = "kim", .is_admin = false};
    std::ostringstream text;
    text << unsaved;
    EXPECT_EQ(text.str(),
              "<User(id=None, username='kim', is_admin=False), have_clean_password='None'>");
}

}  // namespace
