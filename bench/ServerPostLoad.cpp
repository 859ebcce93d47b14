// Score posts a second against a bare server of the same HTTP library, measured in the same run
// with the same clients: the bare one answers "OK" to the same form without looking at it, the
// score server checks it and stores it (SQLite in a temporary folder, or --database). Prints
// both figures and their ratio for each round, and the servers' own CPU (the process's less
// the client threads'): cores busy, and microseconds of CPU a request, which says whether a
// server is bound by its processors or by waiting.
//
//   bench_ServerPostLoad [--clients 32] [--seconds 5] [--rounds 3] [--database URL]
//       [--server-cpus 0,1 --client-cpus 2-5]
// With the CPU lists, the servers' threads run on the first and the clients on the second, so
// that the clients do not take the servers' processors (a server's threads are made by the
// bench's main thread and inherit its processors).
#include <httplib.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "server/ScoreStore.h"
#include "server/Server.h"
#include "server/SiteData.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// "0,1" or "2-5" (or both mixed) as a CPU set; false if it is not one.
bool cpuList(const std::string& text, cpu_set_t& set) {
  CPU_ZERO(&set);
  size_t at = 0;
  while (at < text.size()) {
    const size_t comma = std::min(text.find(',', at), text.size());
    const std::string part = text.substr(at, comma - at);
    const size_t dash = part.find('-');
    char* end = nullptr;
    const long a = std::strtol(part.c_str(), &end, 10);
    const long b = dash == std::string::npos ? a : std::strtol(part.c_str() + dash + 1, &end, 10);
    if (part.empty() || *end || a < 0 || b < a || b >= CPU_SETSIZE) return false;
    for (long c = a; c <= b; ++c) CPU_SET(static_cast<int>(c), &set);
    at = comma + 1;
  }
  return CPU_COUNT(&set) > 0;
}

struct Figures {
  double perSecond = 0, p99 = 0, serverCores = 0, serverMicros = 0;  // the server's CPU: cores busy, µs a request
  int64_t failed = 0;
};

double cpuSeconds(int who) {
  rusage u{};
  ::getrusage(who, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// `clients` keep-alive clients posting score forms to `port` for `seconds`.
Figures load(int port, int clients, int seconds, int round, const cpu_set_t* clientCpus) {
  std::atomic<bool> stop{false};
  std::atomic<int64_t> failed{0};
  std::vector<std::vector<double>> lat(static_cast<size_t>(clients));
  std::vector<double> clientCpu(static_cast<size_t>(clients));  // each client thread's own, taken off the process's
  std::vector<std::thread> threads;
  const auto t0 = Clock::now();
  const double cpu0 = cpuSeconds(RUSAGE_SELF);
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      if (clientCpus) ::pthread_setaffinity_np(::pthread_self(), sizeof *clientCpus, clientCpus);
      httplib::Client http("127.0.0.1", port);
      http.set_keep_alive(true);
      http.set_tcp_nodelay(true);
      for (int64_t i = 0; !stop; ++i) {
        const std::string form = "email=r" + std::to_string(round) + "c" + std::to_string(c) + "-" +
                                 std::to_string(i % 5000) + "%40post.example.com&score=" + std::to_string(i) +
                                 "&imei=bench-" + std::to_string(c) + "&platform=4";
        const auto r0 = Clock::now();
        auto r = http.Post("/games-score-fb/score_post.php", form, "application/x-www-form-urlencoded");
        lat[static_cast<size_t>(c)].push_back(std::chrono::duration<double, std::milli>(Clock::now() - r0).count());
        if (!r || r->status != 200) ++failed;
      }
      clientCpu[static_cast<size_t>(c)] = cpuSeconds(RUSAGE_THREAD);
    });
  }
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  stop = true;
  for (auto& t : threads) t.join();
  const double s = std::chrono::duration<double>(Clock::now() - t0).count();
  std::vector<double> all;
  for (const auto& l : lat) all.insert(all.end(), l.begin(), l.end());
  std::sort(all.begin(), all.end());
  Figures f;
  f.perSecond = static_cast<double>(all.size()) / s;
  f.p99 = all.empty() ? 0 : all[static_cast<size_t>(0.99 * static_cast<double>(all.size() - 1))];
  f.failed = failed;
  double clientSeconds = 0;
  for (double c : clientCpu) clientSeconds += c;
  const double serverSeconds = cpuSeconds(RUSAGE_SELF) - cpu0 - clientSeconds;
  f.serverCores = serverSeconds / s;
  f.serverMicros = all.empty() ? 0 : serverSeconds * 1e6 / static_cast<double>(all.size());
  return f;
}

// Serves `srv` (bound already) on a thread while the clients post, then stops it.
template <class S>
Figures measure(S& srv, int port, int clients, int seconds, int round, const cpu_set_t* clientCpus) {
  std::thread serving([&] { srv.run(); });
  httplib::Client probe("127.0.0.1", port);
  for (int i = 0; i < 500 && !probe.Get("/"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const Figures f = load(port, clients, seconds, round, clientCpus);
  srv.stop();
  serving.join();
  return f;
}

// The bare server: the library, one route, no work. Its connections are handled as the score
// server's are (a worker for each client, answers sent at once, up to 100 requests a
// connection), so that the two differ only in the work.
struct Hello {
  httplib::Server http;
  int port = 0;
  explicit Hello(int clients) {
    http.new_task_queue = [clients] { return new httplib::ThreadPool(static_cast<size_t>(clients)); };
    http.set_tcp_nodelay(true);
    http.set_keep_alive_max_count(100);
    http.set_keep_alive_timeout(1);
    http.Post("/games-score-fb/score_post.php",
              [](const httplib::Request&, httplib::Response& res) { res.set_content("OK", "text/plain"); });
    http.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("", "text/plain"); });
    port = http.bind_to_any_port("127.0.0.1");
  }
  void run() { http.listen_after_bind(); }
  void stop() { http.stop(); }
};

}  // namespace

int main(int argc, char** argv) {
  int clients = 32, seconds = 5, rounds = 3;
  std::string database;
  cpu_set_t serverCpus, clientCpus;
  CPU_ZERO(&serverCpus);
  CPU_ZERO(&clientCpus);
  bool pinned = false;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i], v = argv[i + 1];
    if (a == "--server-cpus" && cpuList(v, serverCpus)) pinned = true;
    else if (a == "--client-cpus" && cpuList(v, clientCpus)) pinned = true;
    else if (a == "--clients") clients = std::stoi(v);
    else if (a == "--seconds") seconds = std::stoi(v);
    else if (a == "--rounds") rounds = std::stoi(v);
    else if (a == "--database") database = v;
    else {
      std::cerr << "usage: bench_ServerPostLoad [--clients N] [--seconds N] [--rounds N] [--database URL]\n"
                   "       [--server-cpus LIST --client-cpus LIST]\n";
      return 2;
    }
  }
  ::signal(SIGPIPE, SIG_IGN);
  if (pinned && (CPU_COUNT(&serverCpus) == 0 || CPU_COUNT(&clientCpus) == 0)) {
    std::cerr << "bench_ServerPostLoad: give both --server-cpus and --client-cpus\n";
    return 2;
  }
  if (pinned) ::sched_setaffinity(0, sizeof serverCpus, &serverCpus);
  const cpu_set_t* clientSet = pinned ? &clientCpus : nullptr;
  const fs::path dir = fs::temp_directory_path() / ("velmora-postload-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::vector<double> ratios;
  for (int round = 0; round < rounds; ++round) {
    Hello hello(clients);
    const Figures bare = measure(hello, hello.port, clients, seconds, round, clientSet);
    server::ScoreServer srv(server::SiteData{}, server::openScoreStore(database, (dir / "scores.db").string()), {});
    const int port = srv.bind("127.0.0.1", 0);
    const Figures posts = measure(srv, port, clients, seconds, round, clientSet);
    const int64_t stored = srv.store().postCount();
    ratios.push_back(posts.perSecond / bare.perSecond);
    std::cout << "round " << round + 1 << ": bare server " << static_cast<int64_t>(bare.perSecond)
              << " requests/s (p99 " << bare.p99 << " ms, server " << bare.serverCores << " cores, "
              << bare.serverMicros << " µs CPU a request), score posts " << static_cast<int64_t>(posts.perSecond)
              << "/s (p99 " << posts.p99 << " ms, server " << posts.serverCores << " cores, " << posts.serverMicros
              << " µs CPU a post, " << posts.failed << " failed, " << stored << " stored in all), ratio "
              << ratios.back() << "\n";
  }
  std::sort(ratios.begin(), ratios.end());
  std::cout << clients << " clients, " << seconds << " s a measure: median ratio of score posts to the bare server "
            << ratios[ratios.size() / 2] << "\n";
  fs::remove_all(dir);
  return 0;
}
