#include "platform/sqlite/SqliteProfileStore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>
#include <utility>

#include "engine/Log.h"

namespace platform {

namespace {

constexpr const char* kFormat = "velmora-profile";
constexpr const char* kSchemaVersion = "1";

// Created in one transaction, so a file holds either the whole schema or none of it.
constexpr const char* kCreateSchema =
    "BEGIN IMMEDIATE;"
    "CREATE TABLE IF NOT EXISTS meta ("
    "  name TEXT PRIMARY KEY NOT NULL,"
    "  value TEXT NOT NULL);"
    "INSERT OR IGNORE INTO meta (name, value) VALUES ('format', 'velmora-profile');"
    "INSERT OR IGNORE INTO meta (name, value) VALUES ('schema_version', '1');"
    "CREATE TABLE IF NOT EXISTS profile ("
    "  key TEXT PRIMARY KEY NOT NULL,"
    "  kind TEXT NOT NULL CHECK (kind IN ('int', 'text')),"
    "  int_value INTEGER CHECK (int_value BETWEEN -2147483648 AND 2147483647),"
    "  text_value TEXT,"
    "  CHECK ((kind = 'int' AND int_value IS NOT NULL AND text_value IS NULL) OR"
    "         (kind = 'text' AND text_value IS NOT NULL AND int_value IS NULL))"
    ") WITHOUT ROWID;"
    "COMMIT;";

// How long a connection waits for another process (the command-line tools, say) to finish.
constexpr int kBusyTimeoutMs = 2000;

struct Connection {
  sqlite3* db = nullptr;
  ~Connection() {
    if (db) sqlite3_close_v2(db);
  }
  sqlite3* release() { return std::exchange(db, nullptr); }
};

struct Statement {
  sqlite3_stmt* stmt = nullptr;
  ~Statement() { sqlite3_finalize(stmt); }
};

// Ends a cached statement's use, so no read transaction stays open between calls.
struct ResetOnExit {
  sqlite3_stmt* stmt;
  ~ResetOnExit() {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
  }
};

enum class Verdict { Profile, Blank, NotAProfile, Unusable };
struct Inspection {
  Verdict verdict;
  std::string reason;
};

bool transient(int rc) {
  int primary = rc & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED || primary == SQLITE_NOMEM || primary == SQLITE_INTERRUPT;
}

Inspection failure(int rc, sqlite3* db, const char* doing) {
  std::string reason = std::string(doing) + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
  return {transient(rc) ? Verdict::Unusable : Verdict::NotAProfile, reason};
}

// Decides whether the existing file at `path` is a profile, without writing to it.
Inspection inspect(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    return {Verdict::NotAProfile, std::string("it cannot be examined: ") + std::strerror(errno)};
  if (!S_ISREG(st.st_mode)) return {Verdict::NotAProfile, "it is not a regular file"};

  Connection c;
  int rc = sqlite3_open_v2(path.c_str(), &c.db, SQLITE_OPEN_READWRITE, nullptr);
  if (rc != SQLITE_OK) return failure(rc, c.db, "it cannot be opened");
  sqlite3_extended_result_codes(c.db, 1);
  sqlite3_busy_timeout(c.db, kBusyTimeoutMs);
  // A foreign database must leave exactly as it came: no checkpoint into it on close.
  sqlite3_db_config(c.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_exec(c.db, "PRAGMA query_only = 1", nullptr, nullptr, nullptr);

  {
    Statement s;
    rc = sqlite3_prepare_v2(c.db, "PRAGMA integrity_check", -1, &s.stmt, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(s.stmt);
    if (rc != SQLITE_ROW) return failure(rc, c.db, "it is not a readable database");
    const char* first = reinterpret_cast<const char*>(sqlite3_column_text(s.stmt, 0));
    if (!first || std::strcmp(first, "ok") != 0)
      return {Verdict::NotAProfile, std::string("its integrity check failed: ") + (first ? first : "?")};
  }

  std::set<std::string> objects;
  {
    Statement s;
    rc = sqlite3_prepare_v2(c.db,
                            "SELECT type || ' ' || name FROM sqlite_master "
                            "WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\'",
                            -1, &s.stmt, nullptr);
    if (rc != SQLITE_OK) return failure(rc, c.db, "its schema cannot be read");
    while ((rc = sqlite3_step(s.stmt)) == SQLITE_ROW)
      objects.insert(reinterpret_cast<const char*>(sqlite3_column_text(s.stmt, 0)));
    if (rc != SQLITE_DONE) return failure(rc, c.db, "its schema cannot be read");
  }
  if (objects.empty()) return {Verdict::Blank, ""};
  if (objects != std::set<std::string>{"table meta", "table profile"}) {
    std::string list;
    for (const auto& o : objects) list += (list.empty() ? "" : ", ") + o;
    return {Verdict::NotAProfile, "it is a database of another kind, holding " + list};
  }

  auto metaValue = [&](const char* name, std::string& value) -> int {
    Statement s;
    int r = sqlite3_prepare_v2(c.db, "SELECT value FROM meta WHERE name = ?1", -1, &s.stmt, nullptr);
    if (r != SQLITE_OK) return r;
    sqlite3_bind_text(s.stmt, 1, name, -1, SQLITE_STATIC);
    r = sqlite3_step(s.stmt);
    if (r == SQLITE_ROW) {
      const unsigned char* t = sqlite3_column_text(s.stmt, 0);
      value = t ? reinterpret_cast<const char*>(t) : "";
      return SQLITE_OK;
    }
    value = "(none)";
    return r == SQLITE_DONE ? SQLITE_OK : r;
  };
  std::string format, version;
  if ((rc = metaValue("format", format)) != SQLITE_OK) return failure(rc, c.db, "its meta table cannot be read");
  if (format != kFormat)
    return {Verdict::NotAProfile, "its meta table names the format '" + format + "', not '" + kFormat + "'"};
  if ((rc = metaValue("schema_version", version)) != SQLITE_OK)
    return failure(rc, c.db, "its meta table cannot be read");
  if (version != kSchemaVersion)
    return {Verdict::NotAProfile,
            "it has profile schema version " + version + "; this build reads version " + kSchemaVersion};

  Statement s;
  rc = sqlite3_prepare_v2(c.db, "SELECT key, kind, int_value, text_value FROM profile LIMIT 0", -1, &s.stmt, nullptr);
  if (rc != SQLITE_OK) return failure(rc, c.db, "its profile table has other columns");
  return {Verdict::Profile, ""};
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Renames without ever replacing an existing file.
int renameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (exists(to)) return EEXIST;  // file system without the flag: check, then rename
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

constexpr const char* kCompanions[] = {"-wal", "-shm", "-journal"};

// Moves the file that is not a profile, and the journal files that belong to it, out of the way.
bool moveAside(const std::string& path, const std::string& reason, std::string& message) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string base = path + ".corrupt-" + stamp;

  std::string target;
  for (int n = 1; n < 1000 && target.empty(); ++n) {
    std::string candidate = n == 1 ? base : base + "-" + std::to_string(n);
    bool taken = exists(candidate);
    for (const char* suffix : kCompanions) taken = taken || exists(candidate + suffix);
    if (!taken) target = candidate;
  }
  const std::string what = "The profile file " + path + " is not a Velmora profile (" + reason + ")";
  if (target.empty()) {
    message = what + " and could not be moved aside: every name like " + base + " is taken. It was left untouched.";
    return false;
  }
  if (int e = renameNoReplace(path, target)) {
    message =
        what + " and could not be moved aside to " + target + ": " + std::strerror(e) + ". It was left untouched.";
    return false;
  }
  for (const char* suffix : kCompanions) {
    if (!exists(path + suffix)) continue;
    if (int e = renameNoReplace(path + suffix, target + suffix)) {
      // A stale journal beside a fresh profile would be replayed into it, so stop here.
      message = what + "; it was moved to " + target + ", but " + path + suffix + " could not be moved to " + target +
                suffix + ": " + std::strerror(e) + ". Move or remove that file before starting again.";
      return false;
    }
  }
  message = what + "; it was moved to " + target + " and a fresh profile was started.";
  return true;
}

bool execute(sqlite3* db, const char* sql, std::string& error) {
  char* text = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &text) == SQLITE_OK) return true;
  error = text ? text : sqlite3_errmsg(db);
  sqlite3_free(text);
  return false;
}

void bindText(sqlite3_stmt* stmt, int index, const std::string& s) {
  sqlite3_bind_text64(stmt, index, s.data(), s.size(), SQLITE_STATIC, SQLITE_UTF8);
}

std::string columnText(sqlite3_stmt* stmt, int index) {
  const unsigned char* t = sqlite3_column_text(stmt, index);
  return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(stmt, index)))
           : std::string();
}

bool kindIs(sqlite3_stmt* stmt, int index, const char* kind) {
  const unsigned char* t = sqlite3_column_text(stmt, index);
  return t && std::strcmp(reinterpret_cast<const char*>(t), kind) == 0;
}

void logFailure(sqlite3* db, const char* what, const std::string& key) {
  engine::Log::line(std::string("profile: ") + what + " \"" + key + "\" failed: " + sqlite3_errmsg(db));
}

}  // namespace

std::string defaultProfilePath() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  std::filesystem::path base;
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::filesystem::path(home && *home ? home : ".") / ".local" / "share";
  }
  return (base / "velmora" / "profile.db").string();
}

std::unique_ptr<SqliteProfileStore> SqliteProfileStore::open(const std::string& path, std::string& message) {
  message.clear();
  if (path.empty()) {
    message = "No profile path was given.";
    return nullptr;
  }
  std::error_code ec;
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) {
    std::filesystem::create_directories(parent, ec);
    if (ec) {
      message = "The profile directory " + parent.string() + " cannot be created: " + ec.message() + ".";
      return nullptr;
    }
  }

  bool fresh = true;
  if (exists(path)) {
    Inspection found = inspect(path);
    switch (found.verdict) {
      case Verdict::Profile:
        fresh = false;
        break;
      case Verdict::Blank:
        break;
      case Verdict::Unusable:
        message = "The profile file " + path + " cannot be used now (" + found.reason + ").";
        return nullptr;
      case Verdict::NotAProfile:
        if (!moveAside(path, found.reason, message)) return nullptr;
        break;
    }
  }

  // Keeps the note about a moved file while adding why the fresh profile failed too.
  auto fail = [&](const std::string& why) {
    message += (message.empty() ? "" : " ") + ("The profile file " + path + " " + why);
    return nullptr;
  };
  Connection c;
  int rc = sqlite3_open_v2(path.c_str(), &c.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK)
    return fail(std::string("cannot be opened: ") + (c.db ? sqlite3_errmsg(c.db) : sqlite3_errstr(rc)) + ".");
  sqlite3_extended_result_codes(c.db, 1);
  sqlite3_busy_timeout(c.db, kBusyTimeoutMs);
  if (sqlite3_db_readonly(c.db, "main") == 1) return fail("cannot be written.");

  std::string error;
  // The journal mode is kept in the file; synchronous is per connection, so both are set here.
  {
    Statement s;
    rc = sqlite3_prepare_v2(c.db, "PRAGMA journal_mode = WAL", -1, &s.stmt, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(s.stmt);
    if (rc != SQLITE_ROW) return fail(std::string("cannot be opened: ") + sqlite3_errmsg(c.db) + ".");
    if (columnText(s.stmt, 0) != "wal")
      engine::Log::line("profile: " + path + " stays in journal mode " + columnText(s.stmt, 0));
  }
  if (!execute(c.db, "PRAGMA synchronous = NORMAL", error)) return fail("cannot be opened: " + error + ".");
  if (fresh && !execute(c.db, kCreateSchema, error)) {
    sqlite3_exec(c.db, "ROLLBACK", nullptr, nullptr, nullptr);
    return fail("cannot be set up: " + error + ".");
  }

  std::unique_ptr<SqliteProfileStore> store(new SqliteProfileStore(path, c.release()));
  if (!store->prepareAll(error)) return fail("cannot be read: " + error + ".");
  return store;
}

SqliteProfileStore::SqliteProfileStore(std::string path, sqlite3* db) : path_(std::move(path)), db_(db) {}

SqliteProfileStore::~SqliteProfileStore() {
  for (sqlite3_stmt* s : {get_, has_, putInt_, putText_, all_, clear_}) sqlite3_finalize(s);
  sqlite3_close_v2(db_);
}

bool SqliteProfileStore::prepareAll(std::string& error) {
  const std::pair<sqlite3_stmt**, const char*> statements[] = {
      {&get_, "SELECT kind, int_value, text_value FROM profile WHERE key = ?1"},
      {&has_, "SELECT 1 FROM profile WHERE key = ?1"},
      {&putInt_, "INSERT OR REPLACE INTO profile (key, kind, int_value, text_value) VALUES (?1, 'int', ?2, NULL)"},
      {&putText_, "INSERT OR REPLACE INTO profile (key, kind, int_value, text_value) VALUES (?1, 'text', NULL, ?2)"},
      {&all_, "SELECT key, kind, int_value, text_value FROM profile ORDER BY key"},
      {&clear_, "DELETE FROM profile"},
  };
  for (const auto& [slot, sql] : statements) {
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, slot, nullptr) != SQLITE_OK) {
      error = sqlite3_errmsg(db_);
      return false;
    }
  }
  return true;
}

bool SqliteProfileStore::step(sqlite3_stmt* stmt, const char* what, const std::string& key) {
  ResetOnExit reset{stmt};
  if (sqlite3_step(stmt) == SQLITE_DONE) return true;
  logFailure(db_, what, key);
  return false;
}

int SqliteProfileStore::getInt(const std::string& key) {
  ResetOnExit reset{get_};
  bindText(get_, 1, key);
  int rc = sqlite3_step(get_);
  if (rc == SQLITE_ROW && kindIs(get_, 0, "int")) return static_cast<int>(sqlite3_column_int64(get_, 1));
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) logFailure(db_, "reading", key);
  return 0;
}

std::string SqliteProfileStore::getString(const std::string& key) {
  ResetOnExit reset{get_};
  bindText(get_, 1, key);
  int rc = sqlite3_step(get_);
  if (rc == SQLITE_ROW && kindIs(get_, 0, "text")) return columnText(get_, 2);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) logFailure(db_, "reading", key);
  return {};
}

bool SqliteProfileStore::hasKey(const std::string& key) {
  ResetOnExit reset{has_};
  bindText(has_, 1, key);
  int rc = sqlite3_step(has_);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) logFailure(db_, "reading", key);
  return rc == SQLITE_ROW;
}

void SqliteProfileStore::setInt(const std::string& key, int value) {
  bindText(putInt_, 1, key);
  sqlite3_bind_int(putInt_, 2, value);
  step(putInt_, "writing", key);
}

void SqliteProfileStore::setString(const std::string& key, const std::string& value) {
  bindText(putText_, 1, key);
  bindText(putText_, 2, value);
  step(putText_, "writing", key);
}

std::vector<ProfileStore::Entry> SqliteProfileStore::all() {
  std::vector<Entry> entries;
  ResetOnExit reset{all_};
  int rc;
  while ((rc = sqlite3_step(all_)) == SQLITE_ROW) {
    bool isInt = kindIs(all_, 1, "int");
    entries.push_back({columnText(all_, 0), isInt, isInt ? static_cast<int>(sqlite3_column_int64(all_, 2)) : 0,
                       isInt ? std::string() : columnText(all_, 3)});
  }
  if (rc != SQLITE_DONE) logFailure(db_, "listing", "*");
  return entries;
}

void SqliteProfileStore::clearAll() { step(clear_, "erasing", "*"); }

}  // namespace platform
