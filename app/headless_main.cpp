// figures-headless: the simulation without a window, for servers, benchmarks and
// reproducible runs. Same start-up, stepping and report as the windowed program.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "app/runner_options.h"
#include "app/simulation.h"

namespace {

// Made once the options are known; lives to the end, like the window's simulation.
Simulation* sim = nullptr;

// Does what the window does for each scripted runner key: the four arrows go to the forcing as
// special keys, and slower and faster change the redraw pace.
void press(RunnerKey key) {
  switch (key) {
    case RunnerKey::kLeft:
      applySpecialKey(sim->forcing, kKeyLeft);
      break;
    case RunnerKey::kRight:
      applySpecialKey(sim->forcing, kKeyRight);
      break;
    case RunnerKey::kUp:
      applySpecialKey(sim->forcing, kKeyUp);
      break;
    case RunnerKey::kDown:
      applySpecialKey(sim->forcing, kKeyDown);
      break;
    case RunnerKey::kSlower:
      slowerRedraw(*sim);
      break;
    case RunnerKey::kFaster:
      fasterRedraw(*sim);
      break;
  }
}

// One line per figure, in figure order: the 13 angles then the 13 momenta, %.17g, single
// spaces.
bool writeDump(std::FILE* out) {
  const FigureGrid& grid = sim->grid;
  for (int64_t f = 0; f < grid.count; ++f) {
    for (int k = 0; k < kJointCount; ++k) std::fprintf(out, "%.17g ", grid.angles[f][k]);
    for (int k = 0; k < kJointCount; ++k) {
      std::fprintf(out, k + 1 < kJointCount ? "%.17g " : "%.17g\n", grid.momenta[f][k]);
    }
  }
  // fflush and ferror catch any failed fprintf above, whose results are not checked one by one.
  return std::fflush(out) == 0 && !std::ferror(out);
}

int fail(const std::string& message, int status) {
  std::cerr << "figures-headless: " << message << '\n';
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  RunnerOptions options;
  std::string error;
  if (!parseRunnerOptions(argc, argv, options, error)) {
    std::cerr << "figures-headless: " << error << '\n' << kRunnerUsage;
    // Status 2 means a bad command line; status 1 means a dump that cannot be opened or written.
    return 2;
  }

  // Open the dump first, so that a bad path costs no run.
  const bool dumpToStdout = options.dumpPath == "-";
  std::FILE* dump = nullptr;
  if (!options.dumpPath.empty()) {
    dump = dumpToStdout ? stdout : std::fopen(options.dumpPath.c_str(), "w");
    if (dump == nullptr) return fail("cannot open the dump file '" + options.dumpPath + "'", 1);
  }

  SteppingOptions stepping;
  stepping.side = options.side;
  stepping.lanes = options.lanes;
  stepping.threads =
      options.threads > 0 ? options.threads : std::max(1u, std::thread::hardware_concurrency());
  sim = new Simulation(stepping);
  initialiseFigures(*sim);
  // An ostream with no buffer sets badbit on each write and writes nothing, so with --quiet the
  // report goes nowhere.
  std::ostream silent(nullptr);  // no buffer: every write is dropped
  std::ostream& report = options.quiet ? silent : std::cout;
  // The wall clock starts after set-up, so making the grid and its initial momenta is not timed.
  sim->startTime = static_cast<double>(clockMillis());

  size_t nextKey = 0;
  for (int64_t call = 1; call <= options.steps; ++call) {
    // Presses whose step is this call are made before its idle step, in the given order. Matching
    // only equal steps relies on options.keys being in step order.
    while (nextKey < options.keys.size() && options.keys[nextKey].step == call) {
      press(options.keys[nextKey++].key);
    }
    idleStep(*sim, report, clockMillis);
  }
  const double wallMillis = static_cast<double>(clockMillis()) - sim->startTime;

  if (!options.quiet) {
    const double figures = static_cast<double>(sim->grid.count);
    // The ratio is simulated seconds per wall second: 2 s simulated in 1,000 ms of wall time gives
    // 2.
    std::printf(
        "idle calls %lld, figures %lld, lanes %d, threads %d, simulated %.4f s, wall %.4f s, "
        "ratio %.4g",
        static_cast<long long>(options.steps), static_cast<long long>(sim->grid.count),
        sim->pool->lanes(), sim->pool->threads(), sim->simulatedTime, wallMillis / 1000.0,
        sim->simulatedTime / wallMillis * 1000.0);
    // The per-call figures are printed only when a call ran, so nothing divides by zero calls.
    if (options.steps > 0) {
      const double calls = static_cast<double>(options.steps);
      std::printf(", %.2f us per idle call, %.1f ns per figure-evaluation",
                  wallMillis * 1000.0 / calls, wallMillis * 1e6 / (calls * 3.0 * figures));
    }
    std::printf("\n");
    std::fflush(stdout);
  }

  if (dump != nullptr) {
    const bool written = writeDump(dump);
    // Standard output is flushed by writeDump but left open.
    const bool closed = dumpToStdout || std::fclose(dump) == 0;
    if (!written || !closed)
      return fail("cannot write the dump file '" + options.dumpPath + "'", 1);
  }
  return 0;
}
