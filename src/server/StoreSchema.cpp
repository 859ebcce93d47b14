#include "server/StoreSchema.h"

namespace server {

namespace {

// 2: each address's best remembers the post that first reached it, so that equal scores rank by
// who got there first, and the ranking index is (score, that post). The table is filled once
// from the posts themselves, which are the record; the best table they had is only a summary.
// Written so that both dialects take it as it is.
constexpr const char* kBestByFirstPost = R"sql(
DROP TABLE IF EXISTS best;
CREATE TABLE best (
  email TEXT PRIMARY KEY,
  score BIGINT NOT NULL,
  time BIGINT NOT NULL,
  post_id BIGINT NOT NULL);
INSERT INTO best(email, score, time, post_id)
  SELECT email, score, time, id FROM (
    SELECT email, score, time, id, ROW_NUMBER() OVER (PARTITION BY email ORDER BY score DESC, id) AS n
    FROM scores) AS firsts
  WHERE n = 1;
CREATE INDEX best_rank ON best(score DESC, post_id);
)sql";

// 1: the tables as the first servers made them (without a step number). IF NOT EXISTS, since
// those servers could leave a half-made set behind.
constexpr SchemaStep kSqlite[] = {
    {1, R"sql(
CREATE TABLE IF NOT EXISTS scores (
  id INTEGER PRIMARY KEY,
  email TEXT NOT NULL,
  score INTEGER NOT NULL,
  imei TEXT NOT NULL,
  platform TEXT NOT NULL,
  time INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS scores_email_imei ON scores(email, imei);
CREATE TABLE IF NOT EXISTS best (
  email TEXT PRIMARY KEY,
  score INTEGER NOT NULL,
  time INTEGER NOT NULL);
)sql"},
    {2, kBestByFirstPost},
};

constexpr SchemaStep kPostgres[] = {
    {1, R"sql(
CREATE TABLE IF NOT EXISTS scores (
  id BIGSERIAL PRIMARY KEY,
  email TEXT NOT NULL,
  score BIGINT NOT NULL,
  imei TEXT NOT NULL,
  platform TEXT NOT NULL,
  time BIGINT NOT NULL);
CREATE INDEX IF NOT EXISTS scores_email_imei ON scores(email, imei);
CREATE TABLE IF NOT EXISTS best (
  email TEXT PRIMARY KEY,
  score BIGINT NOT NULL,
  time BIGINT NOT NULL);
)sql"},
    {2, kBestByFirstPost},
};

static_assert(std::size(kSqlite) == kSchemaVersion && std::size(kPostgres) == kSchemaVersion,
              "every step in both dialects");

}  // namespace

std::span<const SchemaStep> schemaSteps(SqlDialect dialect) {
  return dialect == SqlDialect::Sqlite ? std::span<const SchemaStep>(kSqlite) : std::span<const SchemaStep>(kPostgres);
}

std::string newerSchemaMessage(const std::string& what, int found) {
  return what + " was upgraded by a newer velmora-server (schema version " + std::to_string(found) +
         ", this server knows up to " + std::to_string(kSchemaVersion) +
         "): start the newer server, or restore a backup made before the upgrade";
}

}  // namespace server
