#include "platform/sqlite/SqliteProfileStore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <utility>

#include "engine/BaseDirs.h"
#include "engine/Log.h"

namespace platform {

namespace {

// Both values must match the literals that kCreateSchema inserts into meta. If they drifted apart,
// inspect() would reject a file this code had just made, and the next open() would move it aside.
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

// Owns a connection until release() hands it on, so each early return closes it. SQLite usually
// gives a handle even when opening fails, and that one needs closing too.
struct Connection {
  sqlite3* db = nullptr;
  ~Connection() {
    if (db) sqlite3_close_v2(db);
  }
  sqlite3* release() { return std::exchange(db, nullptr); }
};

// Finalizes on scope exit; finalizing null does nothing, so a failed prepare needs no special
// case. Declared after its Connection, it is gone before the connection closes.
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

// Newer: a profile a newer version of the game wrote, which this one must neither use nor move.
enum class Verdict { Profile, Blank, NotAProfile, Unusable, Newer };
struct Inspection {
  Verdict verdict;
  std::string reason;
};

// What SQLite says of the content of a file it has read: only these make it "not a profile".
// Anything else (no space, no permission, no file descriptors, a lock, an I/O error) says
// nothing about the file, which must then be left as it is.
bool aboutTheContent(int rc) {
  // Extended codes carry the primary code in their low byte: SQLITE_IOERR_READ is 266, and 266 &
  // 0xff gives 10, SQLITE_IOERR. SQLITE_ERROR counts as content because a missing table or column
  // is reported that way.
  const int primary = rc & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_ERROR;
}

// SQLite's message and, when a system call failed, the system's reason.
std::string causeOf(int rc, sqlite3* db) {
  std::string cause = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  const int e = db ? sqlite3_system_errno(db) : 0;
  if (e != 0 && !aboutTheContent(rc)) cause += std::string(" (") + std::strerror(e) + ")";
  return cause;
}

// Sorts an SQLite error into one of two verdicts: a corrupt page gives NotAProfile, so the file
// may be moved, while a lock held past the timeout gives Unusable, so it stays where it is.
Inspection failure(int rc, sqlite3* db, const char* doing) {
  return {aboutTheContent(rc) ? Verdict::NotAProfile : Verdict::Unusable, std::string(doing) + ": " + causeOf(rc, db)};
}

// The header is 16 bytes including the closing zero, so it is compared with memcmp over its full
// size.
constexpr char kSqliteHeader[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};

// A schema version above this build's: digits only, larger than ours.
bool isNewerVersion(const std::string& v) {
  if (v.empty() || v.find_first_not_of("0123456789") != std::string::npos) return false;
  // Compared as digit strings: a version far beyond any int is still a newer one, never damage.
  const auto digits = [](const std::string& d) {
    const size_t first = d.find_first_not_of('0');
    return first == std::string::npos ? std::string("0") : d.substr(first);
  };
  const std::string a = digits(v), b = digits(kSchemaVersion);
  return a.size() != b.size() ? a.size() > b.size() : a > b;
}

// Why SQLite opened the file for reading only.
std::string whyReadOnly(const std::string& path) {
  if (::access(path.c_str(), W_OK) != 0)
    return std::string("it cannot be written: ") + std::strerror(errno) + " (the file or its folder is read-only)";
  // Byte 18 of the header is the file format needed to write it; above 2 SQLite only reads.
  unsigned char head[20] = {};
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  const bool read = fd >= 0 && ::read(fd, head, sizeof head) == static_cast<ssize_t>(sizeof head);
  if (fd >= 0) ::close(fd);
  if (read && head[18] > 2)
    return "it cannot be written: its header asks for write format " + std::to_string(head[18]) +
           " (byte 18), which this SQLite does not write; the file is damaged or from a newer SQLite";
  return "it cannot be written (SQLite opened it read-only)";
}

// Decides whether the existing regular file at `path` is a profile, without writing to it.
Inspection inspect(const std::string& path) {
  // An empty file is what SQLite makes of a new database; anything else must carry its header.
  {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {Verdict::Unusable, std::string("it cannot be opened: ") + std::strerror(errno)};
    char head[sizeof kSqliteHeader] = {};
    ssize_t n = ::read(fd, head, sizeof head);
    const int e = errno;
    ::close(fd);
    if (n < 0) return {Verdict::Unusable, std::string("it cannot be read: ") + std::strerror(e)};
    if (n == 0) return {Verdict::Blank, ""};
    if (n < static_cast<ssize_t>(sizeof head) || std::memcmp(head, kSqliteHeader, sizeof head) != 0)
      return {Verdict::NotAProfile, "it is not a readable database: it does not begin with the SQLite header"};
  }

  Connection c;
  int rc = sqlite3_open_v2(path.c_str(), &c.db, SQLITE_OPEN_READWRITE, nullptr);
  if (rc != SQLITE_OK) return failure(rc, c.db, "it cannot be opened");
  if (sqlite3_db_readonly(c.db, "main") == 1) return {Verdict::Unusable, whyReadOnly(path)};
  sqlite3_extended_result_codes(c.db, 1);
  sqlite3_busy_timeout(c.db, kBusyTimeoutMs);
  // A foreign database must leave exactly as it came: no checkpoint into it on close.
  sqlite3_db_config(c.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_exec(c.db, "PRAGMA query_only = 1", nullptr, nullptr, nullptr);

  {
    Statement s;
    rc = sqlite3_prepare_v2(c.db, "PRAGMA integrity_check(100)", -1, &s.stmt, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(s.stmt);
    if (rc != SQLITE_ROW) return failure(rc, c.db, "it is not a readable database");
    // A value another tool stored against the table's constraints (an integer beyond 32 bits)
    // is no damage to the file: the store reads it and says so. Anything else is.
    for (; rc == SQLITE_ROW; rc = sqlite3_step(s.stmt)) {
      const char* row = reinterpret_cast<const char*>(sqlite3_column_text(s.stmt, 0));
      const std::string text = row ? row : "?";
      if (text == "ok" || text.rfind("CHECK constraint failed in profile", 0) == 0) continue;
      return {Verdict::NotAProfile, "its integrity check failed: " + text};
    }
    if (rc != SQLITE_DONE) return failure(rc, c.db, "it is not a readable database");
  }
  // Known only once the header has been read: a file SQLite will read but not write.
  if (sqlite3_db_readonly(c.db, "main") == 1) return {Verdict::Unusable, whyReadOnly(path)};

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
  // Tables, indexes and views the game does not know are left alone and ignored (a later
  // version may keep more beside the profile); without its own two tables it is no profile.
  if (!objects.count("table meta") || !objects.count("table profile")) {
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
  if (version != kSchemaVersion) {
    const std::string says = "profile schema version " + version + "; this build reads version " + kSchemaVersion;
    if (isNewerVersion(version)) return {Verdict::Newer, says};
    return {Verdict::NotAProfile, "it has " + says};
  }
  // A trigger would run the other version's rules on this one's writes.
  for (const std::string& o : objects)
    if (o.rfind("trigger ", 0) == 0)
      return {Verdict::Unusable, "it holds " + o + ", which this build does not know and would set off"};

  Statement s;
  rc = sqlite3_prepare_v2(c.db, "SELECT key, kind, int_value, text_value FROM profile LIMIT 0", -1, &s.stmt, nullptr);
  if (rc != SQLITE_OK) return failure(rc, c.db, "its profile table has other columns");
  return {Verdict::Profile, ""};
}

// Uses lstat, so a symbolic link counts as existing even when its target is gone. A name occupied
// by such a link must not look free to moveAside().
bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

const char* kindOf(mode_t m) {
  if (S_ISDIR(m)) return "a directory";
  if (S_ISFIFO(m)) return "a FIFO";
  if (S_ISCHR(m) || S_ISBLK(m)) return "a device";
  if (S_ISSOCK(m)) return "a socket";
  return "not a regular file";
}

// Only a regular file (or a link to one) can be a profile; nothing else at the path is ever
// opened, moved or replaced. `link` tells that the path is a symbolic link to a regular file.
bool checkPathKind(const std::string& path, bool& link, std::string& message) {
  struct stat st {};
  link = false;
  if (::lstat(path.c_str(), &st) != 0) {
    // Nothing at the path is fine, as open() will create the file. Other errors, such as a folder
    // that may not be searched, leave the question open and are refused.
    if (errno == ENOENT) return true;
    message = "The profile path " + path + " cannot be examined: " + std::strerror(errno) + ".";
    return false;
  }
  const auto refuse = [&](const std::string& what) {
    message = "The profile path " + path + " is " + what +
              ", not a profile file. It was left untouched; choose another profile with --profile PATH.";
    return false;
  };
  if (S_ISLNK(st.st_mode)) {
    struct stat target {};
    // stat follows the link to its end, so a chain of links is judged by the final target.
    if (::stat(path.c_str(), &target) != 0) return refuse("a symbolic link to nothing that can be opened");
    if (!S_ISREG(target.st_mode)) return refuse(std::string("a symbolic link to ") + kindOf(target.st_mode));
    link = true;
    return true;
  }
  if (!S_ISREG(st.st_mode)) return refuse(kindOf(st.st_mode));
  return true;
}

// Renames without ever replacing an existing file.
int renameNoReplace(const std::string& from, const std::string& to) {
  // The kernel checks and renames in one step here, so a file created at the target in the
  // meantime gives EEXIST and is not lost.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (exists(to)) return EEXIST;  // file system without the flag: check, then rename
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// SQLite finds these files by adding the suffix to the database's name, so they have to be renamed
// together with it.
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
  // Tries the plain name first, then "-2" up to "-999", for files moved within the same second.
  for (int n = 1; n < 1000 && target.empty(); ++n) {
    std::string candidate = n == 1 ? base : base + "-" + std::to_string(n);
    bool taken = exists(candidate);
    // A leftover journal under a candidate name would be taken for the moved database's own, so
    // such a name counts as taken.
    for (const char* suffix : kCompanions) taken = taken || exists(candidate + suffix);
    if (!taken) target = candidate;
  }
  const std::string what = "The profile file " + path + " is not a Velmora profile (" + reason + ")";
  if (target.empty()) {
    message = what + " and could not be moved aside: every name like " + base + " is taken. It was left untouched.";
    return false;
  }
  // The database goes first: if this rename fails, nothing has changed and the message can truly
  // say so.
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
  // Set on success too; open() returns this text along with the new store so that the caller can
  // tell the player.
  message = what + "; it was moved to " + target + " and a fresh profile was started.";
  return true;
}

bool execute(sqlite3* db, const char* sql, std::string& error) {
  char* text = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &text) == SQLITE_OK) return true;
  error = text ? text : sqlite3_errmsg(db);
  // The text comes from SQLite's allocator and must go back to it; freeing null is harmless.
  sqlite3_free(text);
  return false;
}

void bindText(sqlite3_stmt* stmt, int index, const std::string& s) {
  // SQLITE_STATIC means SQLite does not copy the bytes, so the string must stay alive and
  // unchanged until the statement has been stepped. Callers hold a ResetOnExit, which drops the
  // binding before they return.
  sqlite3_bind_text64(stmt, index, s.data(), s.size(), SQLITE_STATIC, SQLITE_UTF8);
}

std::string columnText(sqlite3_stmt* stmt, int index) {
  const unsigned char* t = sqlite3_column_text(stmt, index);
  // The text is fetched before its length, because fetching may convert the value and the byte
  // count must describe the converted form. Taking the length from SQLite keeps text with zero
  // bytes whole.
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

std::string defaultProfilePath(std::string& error) {
  const std::string dir = engine::base_dirs::gameDir("XDG_DATA_HOME", ".local/share", error);
  if (dir.empty()) {
    error = "The profile has no place: " + error + ", or start with --profile PATH.";
    return "";
  }
  return dir + "/profile.db";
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
  bool link = false;
  if (!checkPathKind(path, link, message)) return nullptr;
  if (exists(path)) {
    const bool hadWal = exists(path + "-wal"), hadShm = exists(path + "-shm");
    Inspection found = inspect(path);
    if (found.verdict == Verdict::Unusable || found.verdict == Verdict::Newer) {
      // A refused file is left as it was: the empty journal files reading it made go again
      // (ones that were there before, perhaps another program's, stay).
      struct stat st {};
      if (!hadWal && ::stat((path + "-wal").c_str(), &st) == 0 && st.st_size == 0) ::unlink((path + "-wal").c_str());
      if (!hadShm && !exists(path + "-wal")) ::unlink((path + "-shm").c_str());
    }
    switch (found.verdict) {
      case Verdict::Profile:
        fresh = false;
        break;
      case Verdict::Blank:
        break;
      case Verdict::Unusable:
        message = "The profile file " + path + " cannot be used now (" + found.reason + "). It was left untouched.";
        return nullptr;
      case Verdict::Newer:
        message = "The profile file " + path + " was written by a newer version of Velmora (" + found.reason +
                  "). It was left untouched; play it with that version, or choose another profile with --profile PATH.";
        return nullptr;
      case Verdict::NotAProfile:
        if (link) {
          // Moving the link would leave its target where it is; renaming the target is not ours to do.
          message = "The profile path " + path + " is a symbolic link to a file that is not a Velmora profile (" +
                    found.reason + "). It was left untouched; choose another profile with --profile PATH.";
          return nullptr;
        }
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
  if (sqlite3_db_readonly(c.db, "main") == 1) return fail(whyReadOnly(path).substr(3) + ".");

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
  // A batch still open at this point is dropped, not committed.
  if (depth_ > 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  // Statements that prepareAll() did not reach are null, which finalize accepts, so a
  // half-prepared store can be destroyed too.
  for (sqlite3_stmt* s : {get_, has_, putInt_, putText_, all_, clear_}) sqlite3_finalize(s);
  sqlite3_close_v2(db_);
}

// Opens a further connection to an existing profile. Without the CREATE flag a missing file is an
// error, and a file without the profile table fails in prepareAll().
std::unique_ptr<SqliteProfileStore> SqliteProfileStore::connect(const std::string& path, std::string& error) {
  Connection c;
  int rc = sqlite3_open_v2(path.c_str(), &c.db, SQLITE_OPEN_READWRITE, nullptr);
  if (rc != SQLITE_OK) {
    error = causeOf(rc, c.db);
    return nullptr;
  }
  sqlite3_extended_result_codes(c.db, 1);
  sqlite3_busy_timeout(c.db, kBusyTimeoutMs);
  if (!execute(c.db, "PRAGMA synchronous = NORMAL", error)) return nullptr;
  std::unique_ptr<SqliteProfileStore> store(new SqliteProfileStore(path, c.release()));
  if (!store->prepareAll(error)) return nullptr;
  return store;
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
    // PERSISTENT tells SQLite that the statement will be kept for long and reused many times. Each
    // slot is a member, finalized in the destructor.
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, slot, nullptr) != SQLITE_OK) {
      error = sqlite3_errmsg(db_);
      return false;
    }
  }
  return true;
}

namespace {
std::mutex g_faultMutex;
std::function<int(const std::string&)> g_fault;

// The hook returns an SQLite result code; 0, also the answer when no hook is set, lets the write
// go ahead. It runs with the mutex held, so it must not call setFaultHook() itself.
int injectedFault(const std::string& key) {
  std::lock_guard<std::mutex> lock(g_faultMutex);
  return g_fault ? g_fault(key) : 0;
}
}  // namespace

void SqliteProfileStore::setFaultHook(std::function<int(const std::string& key)> hook) {
  std::lock_guard<std::mutex> lock(g_faultMutex);
  g_fault = std::move(hook);
}

bool SqliteProfileStore::run(const char* sql, std::string& error) {
  if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
  error = causeOf(sqlite3_extended_errcode(db_), db_);
  return false;
}

// Carries out one write with the matching cached statement. It opens no transaction and changes no
// batch state; record() sees to it that a batch is open.
bool SqliteProfileStore::put(const ProfileWrite& w, std::string& error) {
  if (int code = injectedFault(w.key)) {
    error = sqlite3_errstr(code);
    return false;
  }
  sqlite3_stmt* stmt = w.op == ProfileWrite::Op::Int ? putInt_ : w.op == ProfileWrite::Op::Text ? putText_ : clear_;
  // Declared before the binding, so the statement is reset on failure as well and holds no pointer
  // into w after the return.
  ResetOnExit reset{stmt};
  // The DELETE has no parameters, so nothing is bound for a Clear.
  if (w.op != ProfileWrite::Op::Clear) bindText(stmt, 1, w.key);
  if (w.op == ProfileWrite::Op::Int) sqlite3_bind_int(stmt, 2, w.intValue);
  if (w.op == ProfileWrite::Op::Text) bindText(stmt, 2, w.text);
  const int rc = sqlite3_step(stmt);
  if (rc == SQLITE_DONE) return true;
  error = causeOf(rc, db_);
  return false;
}

// Writes the whole list as one batch: either all of it is kept or none. Call it with no batch
// open, because only the outermost endBatch() sets lastError_, from which the result is read.
bool SqliteProfileStore::write(const std::vector<ProfileWrite>& writes, std::string& error) {
  // Quiet: a writer thread calls this, and the log belongs to the main thread.
  quiet_ = true;
  beginBatch();
  for (const ProfileWrite& w : writes) record(w);
  endBatch();
  quiet_ = false;
  error = lastError_;
  return lastError_.empty();
}

void SqliteProfileStore::beginBatch() {
  // Batches nest by count, and only the outermost one talks to the database. With two begins, the
  // first end takes depth_ from 2 to 1 and returns; the second reaches 0 and commits.
  if (depth_++ > 0) return;
  batchError_.clear();
  // IMMEDIATE takes the write lock at once (waiting out the busy timeout), so the batch
  // cannot fail half-way for a lock.
  run("BEGIN IMMEDIATE", batchError_);
}

void SqliteProfileStore::endBatch() {
  if (depth_ == 0 || --depth_ > 0) return;
  std::string error = batchError_;
  // A COMMIT that fails, for instance on a full disk, can leave the transaction open, so it is
  // rolled back. After an earlier error SQLite may already have rolled back by itself, or BEGIN
  // may not have succeeded; autocommit is then on and no ROLLBACK is sent.
  if (error.empty() && !run("COMMIT", error)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  else if (!error.empty() && sqlite3_get_autocommit(db_) == 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  // Also set when the batch succeeded, so an empty string clears the error of the batch before.
  lastError_ = error;
  if (!error.empty() && !quiet_)
    engine::Log::line("profile: writing to " + path_ + " failed, nothing of it was kept: " + error);
}

void SqliteProfileStore::record(const ProfileWrite& w) {
  // A write outside a batch becomes a batch of one. The inner call finds depth_ at 1 and goes
  // straight to put().
  if (depth_ == 0) {
    beginBatch();
    record(w);
    endBatch();
    return;
  }
  // After the first error the remaining writes are skipped: the batch will be rolled back anyway,
  // and the first cause stays in the message.
  if (batchError_.empty()) put(w, batchError_);
}

namespace {
// A stored integer as the game reads it: a value written by another tool outside 32 bits
// is held at the nearest bound, not wrapped; `problem` says so.
int storedInt(sqlite3_stmt* stmt, int index, const std::string& key, std::string& problem) {
  problem.clear();
  // Asked before columnText() below, whose conversion to text would make the type unreliable.
  const int type = sqlite3_column_type(stmt, index);
  if (type == SQLITE_INTEGER) {
    const sqlite3_int64 v = sqlite3_column_int64(stmt, index);
    if (v >= INT_MIN && v <= INT_MAX) return static_cast<int>(v);
    // 3000000000 is held at 2147483647, and -3000000000 at -2147483648.
    const int held = v < 0 ? INT_MIN : INT_MAX;
    problem = "\"" + key + "\" holds " + std::to_string(v) + ", outside the 32-bit range; it reads as " +
              std::to_string(held);
    return held;
  }
  const std::string shown = type == SQLITE_NULL ? "nothing" : "\"" + columnText(stmt, index) + "\"";
  problem = "\"" + key + "\" holds " + shown + ", not an integer; it reads as 0";
  return 0;
}
}  // namespace

// A missing key, a key that holds text and a failed read all give 0; only the failure is logged.
// Callers who must tell 0 from absent need hasKey().
int SqliteProfileStore::getInt(const std::string& key) {
  ResetOnExit reset{get_};
  bindText(get_, 1, key);
  int rc = sqlite3_step(get_);
  if (rc == SQLITE_ROW && kindIs(get_, 0, "int")) {
    std::string problem;
    const int v = storedInt(get_, 1, key, problem);
    // Said once a key, not every frame the key is read.
    if (!problem.empty() && reported_.insert(key).second) engine::Log::line("profile: " + path_ + ": " + problem);
    return v;
  }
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

// Does the work of getString() in the caller's buffer. clear() normally keeps the capacity, so
// reading into the same string again need not allocate. The result is empty for a missing key, an
// integer or a failed read.
void SqliteProfileStore::readString(const std::string& key, std::string& out) {
  ResetOnExit reset{get_};
  bindText(get_, 1, key);
  int rc = sqlite3_step(get_);
  out.clear();
  if (rc == SQLITE_ROW && kindIs(get_, 0, "text")) {
    if (const unsigned char* t = sqlite3_column_text(get_, 2))
      out.assign(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(get_, 2)));
    return;
  }
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) logFailure(db_, "reading", key);
}

bool SqliteProfileStore::hasKey(const std::string& key) {
  ResetOnExit reset{has_};
  bindText(has_, 1, key);
  int rc = sqlite3_step(has_);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) logFailure(db_, "reading", key);
  // True for either kind of value; a failed read is logged and counts as absent.
  return rc == SQLITE_ROW;
}

// Returns nothing: a failure shows only when the batch ends, in lastError_ and the log.
void SqliteProfileStore::setInt(const std::string& key, int value) {
  record(ProfileWrite{ProfileWrite::Op::Int, key, value, {}});
}

void SqliteProfileStore::setString(const std::string& key, const std::string& value) {
  record(ProfileWrite{ProfileWrite::Op::Text, key, 0, value});
}

// Lists the entries in key order and rebuilds problems_ on each call, so that it describes this
// listing alone. If a step fails part-way, the error is logged and the entries read so far are
// returned.
std::vector<ProfileStore::Entry> SqliteProfileStore::all() {
  std::vector<Entry> entries;
  problems_.clear();
  ResetOnExit reset{all_};
  int rc;
  while ((rc = sqlite3_step(all_)) == SQLITE_ROW) {
    bool isInt = kindIs(all_, 1, "int");
    const std::string key = columnText(all_, 0);
    std::string problem;
    const int v = isInt ? storedInt(all_, 2, key, problem) : 0;
    if (!problem.empty()) problems_.push_back(problem);
    entries.push_back({key, isInt, v, isInt ? std::string() : columnText(all_, 3)});
  }
  if (rc != SQLITE_DONE) logFailure(db_, "listing", "*");
  return entries;
}

// Goes through record() like any other write, so inside a batch the deletion is undone if a later
// write fails.
void SqliteProfileStore::clearAll() { record(ProfileWrite{ProfileWrite::Op::Clear, {}, 0, {}}); }

}  // namespace platform
