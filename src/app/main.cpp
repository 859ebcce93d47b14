// velmora: the game, its headless simulator and its tools.
#include <iostream>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/GhostRace.h"
#include "app/GhostWorker.h"
#include "app/Help.h"
#include "app/ProfileCli.h"
#include "app/ReplayPlay.h"
#include "app/Simulator.h"
#include "platform/sqlite/SqliteProfileStore.h"

#ifdef VELMORA_HAS_DESKTOP
#include "platform/desktop/DesktopApp.h"
#include "platform/desktop/LeakCheck.h"

#if defined(__SANITIZE_ADDRESS__)
// The GL driver's allocations kept until exit are not ours; every other leak fails the run.
extern "C" const char* __lsan_default_suppressions() { return desktop::kLeakSuppressions; }
#endif
#endif

// Goes to standard output when asked for with --help, and to standard error when a command line is
// refused, so that redirected results stay free of it.
static void usage(std::ostream& o) {
  o << "usage:\n"
       "  velmora [--size WxH] [--profile PATH] [--seed N] [--setting KEY=VALUE] [--record FILE]\n"
       "  velmora --screenshot FILE.png --frames N [--script FILE] [--size WxH]\n"
       "  velmora --headless [--seed N] [--profile PATH] [--frames N] [--script FILE] [--trace F,...]\n"
       "                     [--log FILE] [--record FILE] [--level 0|1] [--setting KEY=VALUE]\n"
       "                     [--replay FILE] [--save-replay FILE] [--replays DIR] [--daily YYYY-MM-DD]\n"
       "                     [--ghost FILE]\n"
       "  velmora --replay FILE        watch a replay (P pause, 1/2/4 speed, Escape leaves)\n"
       "  velmora replay verify FILE [--data DIR]\n"
       "  velmora data check [--data DIR]\n"
       "  velmora profile dump | set KEY VALUE | reset [--yes]   [--profile PATH]\n"
       "The window (and --screenshot) lays a new street at every start and every run, logging\n"
       "\"seed N\" for each; with --seed N every launch lays the same streets. The headless\n"
       "simulator uses seed 1 unless given --seed, so its runs repeat exactly.\n";
}

// Picks one mode from the first argument and returns its exit status. The words data, replay and
// profile count only in first place: with an option before them the whole line goes to
// parseOptions. A command line refused here gives 2.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    usage(std::cout);
    app::printHelpDetails(std::cout, app::defaultDataDir());
    return 0;
  }
  if (!args.empty() && args[0] == "data") {
    // Only the exact shapes are taken, "data check" and "data check --data DIR"; a missing DIR or
    // an extra word gives the usage and 2.
    if (args.size() == 2 && args[1] == "check") return app::dataCheck(app::defaultDataDir(), std::cout, std::cerr);
    if (args.size() == 4 && args[1] == "check" && args[2] == "--data") return app::dataCheck(args[3], std::cout, std::cerr);
    usage(std::cerr);
    return 2;
  }
  // The ghost's world: a replay played headless, its runner's steps written out (GhostWorker.h).
  if (!args.empty() && args[0] == "--ghost-worker")
    return app::ghost::workerMain(std::vector<std::string>(args.begin() + 1, args.end()));
  // Set before replay and the game modes below; a ghost worker has returned by now and leaves it
  // untouched.
  app::ghost::workerProgram = app::ghost::ownProgram();
  if (!args.empty() && args[0] == "replay")
    return app::replay::replayCommand(std::vector<std::string>(args.begin() + 1, args.end()), std::cout, std::cerr);
  if (!args.empty() && args[0] == "profile") {
    std::string path;
    std::vector<std::string> rest;
    // Starts at 1 to pass over "profile" itself. The option may stand anywhere and the last one
    // wins: "set --profile a.db KEY 1" leaves set, KEY and 1 in rest. A trailing --profile with no
    // value stays in rest and reaches runProfileCommand.
    for (size_t i = 1; i < args.size(); ++i) {
      if (args[i] == "--profile" && i + 1 < args.size()) path = args[++i];
      else rest.push_back(args[i]);
    }
    if (path.empty()) {
      std::string error;
      // Asked for only without a path, so a command given --profile PATH does not depend on a
      // default being found.
      path = platform::defaultProfilePath(error);
      if (path.empty()) {
        std::cerr << "velmora: " << error << "\n";
        return 1;
      }
    }
    return app::runProfileCommand(rest, path, std::cin, std::cout, std::cerr);
  }
  app::Options o;
  std::string err;
  if (!app::parseOptions(args, o, err)) {
    std::cerr << "velmora: " << err << "\n";
    usage(std::cerr);
    return 2;
  }
  // Tested before the build's own branch, so the simulator is reached with or without the desktop
  // backend.
  if (o.headless) return app::runHeadless(o, std::cout, std::cerr);
#ifdef VELMORA_HAS_DESKTOP
  return desktop::run(o);
#else
  std::cerr << "velmora: this build has no desktop backend; use --headless\n";
  return 2;
#endif
}
