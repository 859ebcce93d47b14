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

// 3: the number of bests in each band of 4096 scores (`score >> 12`), kept by triggers in the
// transaction that changes the best, so that a page deep in the leaderboard is found by summing
// bands (a few thousand small lines) and walking the index inside one band, instead of walking
// the index from the top to its offset. Bands emptied by raised scores stay as zeros.
constexpr const char* kBandsSqlite = R"sql(
CREATE TABLE best_bands (band INTEGER PRIMARY KEY, n INTEGER NOT NULL);
INSERT INTO best_bands(band, n) SELECT score >> 12, COUNT(*) FROM best GROUP BY score >> 12;
CREATE TRIGGER best_bands_insert AFTER INSERT ON best BEGIN
  INSERT INTO best_bands(band, n) VALUES(new.score >> 12, 1) ON CONFLICT(band) DO UPDATE SET n = n + 1;
END;
CREATE TRIGGER best_bands_update AFTER UPDATE OF score ON best WHEN (old.score >> 12) <> (new.score >> 12) BEGIN
  UPDATE best_bands SET n = n - 1 WHERE band = old.score >> 12;
  INSERT INTO best_bands(band, n) VALUES(new.score >> 12, 1) ON CONFLICT(band) DO UPDATE SET n = n + 1;
END;
CREATE TRIGGER best_bands_delete AFTER DELETE ON best BEGIN
  UPDATE best_bands SET n = n - 1 WHERE band = old.score >> 12;
END;
)sql";
constexpr const char* kBandsPostgres = R"sql(
CREATE TABLE best_bands (band BIGINT PRIMARY KEY, n BIGINT NOT NULL);
INSERT INTO best_bands(band, n) SELECT score >> 12, COUNT(*) FROM best GROUP BY score >> 12;
CREATE FUNCTION best_bands_follow() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF TG_OP = 'UPDATE' AND (OLD.score >> 12) = (NEW.score >> 12) THEN RETURN NULL; END IF;
  IF TG_OP <> 'INSERT' THEN UPDATE best_bands SET n = n - 1 WHERE band = OLD.score >> 12; END IF;
  IF TG_OP <> 'DELETE' THEN
    INSERT INTO best_bands(band, n) VALUES(NEW.score >> 12, 1)
    ON CONFLICT(band) DO UPDATE SET n = best_bands.n + 1;
  END IF;
  RETURN NULL;
END $$;
CREATE TRIGGER best_bands_follow AFTER INSERT OR UPDATE OF score OR DELETE ON best
  FOR EACH ROW EXECUTE FUNCTION best_bands_follow();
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
    {3, kBandsSqlite},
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
    {3, kBandsPostgres},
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
