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
//
// A leaderboard page from `offset` reads the index from the top when the offset is small, and
// otherwise first finds the band of scores it starts in from `best_bands` (how many bests each
// band of 2^kBandShift scores holds): the page is then the index read from that band's highest
// score, skipping only the bests of that band above it.
#include <cstdint>
#include <span>
#include <string>

namespace server {

constexpr int kSchemaVersion = 3;

constexpr int kBandShift = 12;  // bands of 4096 scores: `score >> 12`, in the tables' triggers
// Below this offset the index is read from the top: cheaper than summing the bands.
constexpr int64_t kShallowOffset = 1000;
// The highest score of a band, written so that no band overflows.
constexpr int64_t bandTop(int64_t band) {
  return static_cast<int64_t>(static_cast<uint64_t>(band) << kBandShift) | ((int64_t{1} << kBandShift) - 1);
}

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
