#pragma once
// The numbered steps that make and upgrade the score tables, for both stores side by side.
// Each step is applied once, in order, by one server at a time (SQLite: inside a write
// transaction; PostgreSQL: under an advisory lock), so any number of servers may start together
// on a fresh or an old database. The number reached is kept with the tables (SQLite:
// `user_version`; PostgreSQL: the table `schema_steps`). A database at a higher number than
// kSchemaVersion was upgraded by a newer server whose tables this one could misread: it is
// refused with a message and left untouched.
//
// A new step (a new table, say) goes at the end of both lists and never changes an old one.
#include <span>
#include <string>

namespace server {

constexpr int kSchemaVersion = 2;

enum class SqlDialect { Sqlite, Postgres };

struct SchemaStep {
  int version;
  const char* sql;  // several statements
};

// The steps 1..kSchemaVersion of one dialect, in order.
std::span<const SchemaStep> schemaSteps(SqlDialect dialect);

// Why a database at `found` is not opened.
std::string newerSchemaMessage(const std::string& what, int found);

}  // namespace server
