// The CREATE statements of a declared table, in the exact text the main application's toolkit
// writes, so that tables created here and by the migrations read back identically from
// sqlite_master.
#pragma once

#include <string>
#include <vector>

#include "sql_data/orm/declaration.h"

namespace sql_data::orm {

// "CREATE TABLE name (\n\t" + columns, then PRIMARY KEY, UNIQUE and FOREIGN KEY items, joined
// by ", \n\t" + "\n)".
std::string create_table_sql(const TableDeclaration& table);

// One "CREATE [UNIQUE ]INDEX ix_<table>_<column> ON <table> (<column>)" per indexed column,
// in column order.
std::vector<std::string> create_index_sql(const TableDeclaration& table);

}  // namespace sql_data::orm
