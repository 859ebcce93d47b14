#pragma once
// The score server for tests: in this process on a free loopback port, over a copy of the
// sample data folder, with scores in SQLite or in a throwaway PostgreSQL cluster; or as its
// own program, started as the README says.
#include <gtest/gtest.h>
#include <httplib.h>
#include <arpa/inet.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "server/ScoreStore.h"
#include "server/Server.h"
#include "server/SiteData.h"
#include "Simulate.h"

namespace testing_support {

namespace fs = std::filesystem;

// A port that was free a moment ago (for programs that need a number up front).
inline int freeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = -1;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

// One PostgreSQL cluster for the whole test run, made from Debian's packages in a temporary
// folder, run as the unprivileged postgres user when we are root, listening on loopback only.
// Stopped and removed when the test program ends.
class PostgresCluster {
 public:
  static PostgresCluster& instance() {
    static PostgresCluster cluster;
    return cluster;
  }
  bool ok() const { return ok_; }
  bool absent() const { return bin_.empty(); }
  const std::string& why() const { return why_; }

  // A new empty database of its own for each caller.
  std::string freshDatabase() {
    std::lock_guard lock(mutex_);
    const std::string name = "t" + std::to_string(::getpid()) + "_" + std::to_string(++databases_);
    PGconn* c = PQconnectdb((base_ + "postgres").c_str());
    PGresult* r = PQexec(c, ("CREATE DATABASE " + name).c_str());
    const bool made = PQresultStatus(r) == PGRES_COMMAND_OK;
    const std::string err = PQerrorMessage(c);
    PQclear(r);
    PQfinish(c);
    EXPECT_TRUE(made) << err;
    return base_ + name;
  }

  ~PostgresCluster() {
    if (dir_.empty()) return;
    if (ok_) run(asOwner(bin_ + "/pg_ctl -D " + dir_ + "/db -m immediate -w stop"));
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

 private:
  PostgresCluster() {
    for (const char* v : {"17", "16", "15", "14", "13"}) {
      const std::string b = std::string("/usr/lib/postgresql/") + v + "/bin";
      if (fs::exists(b + "/initdb") && fs::exists(b + "/pg_ctl")) {
        bin_ = b;
        break;
      }
    }
    if (bin_.empty()) {
      why_ = "PostgreSQL binaries are absent (no /usr/lib/postgresql/*/bin/initdb); scripts/setup installs them";
      return;
    }
    char tmpl[] = "/tmp/velmora-pg-XXXXXX";
    if (!::mkdtemp(tmpl)) {
      why_ = "cannot make a temporary folder";
      return;
    }
    dir_ = tmpl;
    root_ = ::geteuid() == 0;
    if (root_ && run("chown postgres " + dir_) != 0) {
      why_ = "cannot hand " + dir_ + " to the postgres user";
      return;
    }
    const int port = freeLoopbackPort();
    if (run(asOwner(bin_ + "/initdb -D " + dir_ + "/db -A trust -U velmora")) != 0) {
      why_ = "initdb failed (see " + dir_ + "/setup.log)";
      return;
    }
    const std::string opts = "-p " + std::to_string(port) + " -k " + dir_ + " -c listen_addresses=127.0.0.1 -c fsync=off";
    if (run(asOwner(bin_ + "/pg_ctl -D " + dir_ + "/db -o '" + opts + "' -l " + dir_ + "/server.log -w start")) != 0) {
      why_ = "pg_ctl start failed (see " + dir_ + "/server.log)";
      return;
    }
    base_ = "postgresql://velmora@127.0.0.1:" + std::to_string(port) + "/";
    ok_ = true;
  }

  std::string asOwner(const std::string& cmd) const { return root_ ? "runuser -u postgres -- " + cmd : cmd; }
  int run(const std::string& cmd) const { return std::system((cmd + " >>" + dir_ + "/setup.log 2>&1").c_str()); }

  std::string bin_, dir_, base_, why_;
  bool root_ = false, ok_ = false;
  int databases_ = 0;
  std::mutex mutex_;
};

// The server program with these arguments, run to its end; its output.
inline std::string runServerProgram(const std::string& args, int* status) {
  const std::string cmd = std::string(VELMORA_SERVER_EXE) + " " + args + " 2>&1";
  std::FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return "cannot start " + cmd;
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  *status = WEXITSTATUS(::pclose(p));
  return out;
}

// A copy of the sample data folder that a test may change.
inline fs::path copyOfSampleData(const std::string& name) {
  const fs::path dir = tempPath(name);
  fs::remove_all(dir);
  fs::copy(fs::path(VELMORA_DATA_DIR) / "server", dir, fs::copy_options::recursive);
  for (const char* f : {"scores.db", "scores.db-wal", "scores.db-shm", "analytics.ndjson"}) fs::remove(dir / f);
  return dir;
}

// The server in this process, on a free loopback port.
class TestServer {
 public:
  static constexpr const char* kKey = "test-analytics-key";

  // backend: "sqlite" or "postgresql"; check postgresAvailable() first for the latter.
  // `tweak` may change the options (limits, timeouts) before the server is made.
  TestServer(const std::string& name, const std::string& backend, const fs::path& dataDir = {},
             const std::function<void(server::ServerOptions&)>& tweak = {})
      : dir_(dataDir.empty() ? copyOfSampleData(name) : dataDir) {
    server::SiteData data;
    std::string error;
    EXPECT_TRUE(server::SiteData::load(dir_.string(), data, error)) << error;
    std::unique_ptr<server::ScoreStore> store =
        backend == "postgresql" ? server::openPostgresStore(PostgresCluster::instance().freshDatabase())
                                : server::openSqliteStore((dir_ / "scores.db").string());
    server::ServerOptions options;
    options.analyticsKey = kKey;
    options.analyticsFile = (dir_ / "analytics.ndjson").string();
    options.log = [this](const std::string& line) {
      std::lock_guard lock(logMutex_);
      log_ += line + "\n";
    };
    options.clock = [this] { return now.load(); };
    if (tweak) tweak(options);
    server_ = std::make_unique<server::ScoreServer>(std::move(data), std::move(store), options);
    port_ = server_->bind("127.0.0.1", 0);
    EXPECT_GT(port_, 0);
    thread_ = std::thread([this] { server_->run(); });
    // Serving once a request gets through.
    httplib::Client probe("127.0.0.1", port_);
    for (int i = 0; i < 200 && !probe.Get("/"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~TestServer() {
    server_->stop();
    thread_.join();
    server_.reset();
    fs::remove_all(dir_);
  }
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::unique_ptr<httplib::Client> client() const {
    auto c = std::make_unique<httplib::Client>("127.0.0.1", port_);
    c->set_connection_timeout(5);
    c->set_read_timeout(10);
    c->set_tcp_nodelay(true);
    return c;
  }
  server::ScoreStore& store() { return server_->store(); }
  const fs::path& dir() const { return dir_; }
  std::string log() {
    std::lock_guard lock(logMutex_);
    return log_;
  }
  // The log once it mentions `text`: a request's line is written just after its answer has
  // gone out, so a client may see the answer first. Gives up after two seconds.
  std::string logWith(const std::string& text) {
    for (int i = 0; i < 400 && log().find(text) == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return log();
  }

  std::atomic<int64_t> now{1766448000};  // 2025-12-23

 private:
  fs::path dir_;
  std::unique_ptr<server::ScoreServer> server_;
  std::thread thread_;
  int port_ = -1;
  std::mutex logMutex_;
  std::string log_;
};

// The server as its own program, from the README's command line.
class ServerProcess {
 public:
  ServerProcess(const fs::path& dataDir, int port, const std::string& extra = "") : port_(port) {
    logPath_ = dataDir / "server.log";
    pid_ = ::fork();
    if (pid_ == 0) {
      const std::string cmd = std::string("exec ") + VELMORA_SERVER_EXE + " --port " + std::to_string(port) +
                              " --data " + dataDir.string() + " " + extra + " >>" + logPath_.string() + " 2>&1";
      ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    httplib::Client probe("127.0.0.1", port_);
    for (int i = 0; i < 400 && !probe.Get("/"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~ServerProcess() {
    if (pid_ > 0 && !waited_) {
      ::kill(pid_, SIGKILL);
      wait();
    }
  }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // Only ever the server's own process: a failed fork must not signal a whole group.
  void signal(int sig) {
    if (pid_ > 0) ::kill(pid_, sig);
  }
  // The exit status, or 128 + the signal that ended it.
  int wait() {
    if (pid_ <= 0) return -1;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    waited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  std::string log() const { return readFile(logPath_); }

 private:
  pid_t pid_ = -1;
  int port_;
  bool waited_ = false;
  fs::path logPath_;
};

}  // namespace testing_support
