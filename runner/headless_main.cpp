// figures-headless: the simulation without a window, for servers, benchmarks and
// reproducible runs. Same start-up, stepping and report as the windowed program.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "app/driver.h"
#include "app/model_file.h"
#include "app/trace.h"
#include "dynamics/time_step.h"
#include "numerics/sine_table.h"
#include "platform/command_line.h"
#include "platform/output_file.h"
#include "platform/standard_descriptors.h"
#include "runner/runner_options.h"

namespace {

// Made once the options are known; lives to the end, like the window's.
Driver* driver = nullptr;
const Simulation* sim = nullptr;

// One line per figure, in figure order: its joints' angles then their momenta (13 of each for
// the built-in figure), %.17g, single spaces.
bool writeDump(std::FILE* out) {
  const FigureGrid& grid = sim->grid;
  const int joints = grid.bodies;
  for (int64_t f = 0; f < grid.count; ++f) {
    for (int k = 0; k < joints; ++k) std::fprintf(out, "%.17g ", grid.angles[f][k]);
    for (int k = 0; k < joints; ++k) {
      std::fprintf(out, k + 1 < joints ? "%.17g " : "%.17g\n", grid.momenta[f][k]);
    }
  }
  return std::fflush(out) == 0 && !std::ferror(out);
}

int fail(const std::string& message, int status) {
  std::cerr << "figures-headless: " << message << '\n';
  return status;
}

// The last line of a run: what ran, and the speed where the clock could measure it.
void printSummary(int64_t steps, double wallMillis) {
  std::printf("idle calls %lld, figures %lld, lanes %d, threads %d, kernel %s",
              static_cast<long long>(steps), static_cast<long long>(sim->grid.count),
              sim->pool->lanes(), sim->pool->threads(),
              kernelName(*sim->model, sim->pool->kernel()).c_str());
  if (steps == 0) {
    std::printf(", nothing simulated\n");
    return;
  }
  std::printf(", simulated %.4f s", sim->simulatedTime);
  if (wallMillis <= 0.0) {
    std::printf(", faster than the clock's resolution of 1 ms: no ratio\n");
    return;
  }
  const double calls = static_cast<double>(steps);
  const double figures = static_cast<double>(sim->grid.count);
  std::printf(", wall %.4f s, ratio %.4g, %.2f us per idle call, %.1f ns per figure-evaluation\n",
              wallMillis / 1000.0, sim->simulatedTime / wallMillis * 1000.0,
              wallMillis * 1000.0 / calls,
              wallMillis * 1e6 / (calls * evaluationsPerStep(*sim->model) * figures));
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything is opened: a closed standard output must not be taken by the dump file.
  const int closedAtStart = openClosedStandardDescriptors();
  // A reader that goes away (| head), or a file past the size limit, makes writes fail instead
  // of ending the process, so the run completes and says what was lost.
  keepRunningOnFailedWrites();

  RunnerOptions options;
  std::string error;
  if (!parseRunnerOptions(argc, argv, options, error)) {
    std::cerr << "figures-headless: " << error << '\n' << runnerUsage();
    return 2;
  }
  if (options.help) {
    std::cout << runnerUsage() << std::flush;
    return std::cout ? 0 : 1;
  }

  // A dump that cannot be written costs no run: it is prepared here, as it will be written at
  // the end (a device opened now, once).
  const bool dumping = !options.dumpPath.empty();
  PreparedOutput dump;
  const bool prepared = dumping && dump.prepare(options.dumpPath, error);
  const bool dumpToStdout =
      prepared && dump.plan().kind == OutputPlan::Kind::kStream && dump.plan().descriptor == 1;
  const std::string dumpFailure =
      dumpToStdout ? "cannot write the dump to standard output: "
                   : "cannot write the dump file " + inQuotes(options.dumpPath) + ": ";
  if (dumping && !prepared) return fail(dumpFailure + error, 1);
  // The trace likewise: gathered during the run, written whole at its end.
  const bool tracing = !options.tracePath.empty();
  if (tracing && dumpToStdout && options.tracePath == "-")
    return fail("--dump - and --trace - would both write to standard output", 2);
  PreparedOutput trace;
  const std::string traceFailure = "cannot write the trace " + inQuotes(options.tracePath) + ": ";
  if (tracing && !trace.prepare(options.tracePath, error)) return fail(traceFailure + error, 1);
  const bool stdoutClosed = (closedAtStart & 2) != 0;

  // A model from a file, then a session to replay: read and checked before anything runs.
  const bool replaying = !options.replayPath.empty();
  Session session;
  if (!prepareRun(options.modelPath, options.replayPath, options.stepping, session, error)) {
    return fail(error, 2);
  }

  std::ostream silent(nullptr);  // no buffer: every write is dropped
  driver = new Driver(options.stepping, options.quiet ? silent : std::cout);
  sim = &driver->simulation();
  // Fewer threads give the same numbers: the run goes on with those that started.
  if (!sim->pool->startFailure().empty()) {
    std::cerr << "figures-headless: could start only " << sim->pool->threads() << " of "
              << sim->pool->threadsAsked() << " stepping threads (" << sim->pool->startFailure()
              << "); running on " << sim->pool->threads() << '\n';
  }
  if (replaying) {
    driver->replay(std::make_unique<std::ifstream>(options.replayPath, std::ios::binary), false);
  } else {
    driver->script(options.keys);
  }
  driver->start();
  std::string traceText;
  std::unique_ptr<TraceMeter> meter;
  const auto traceRow = [&] {
    if (meter) traceText += meter->row(*sim);
  };
  if (tracing) {
    meter = std::make_unique<TraceMeter>(*sim->model);
    traceText = kTraceHeader;
    traceRow();
  }

  int status = 0;
  if (replaying) {
    // The lines due at each step, then the step; the session was checked to need no step while
    // it is paused.
    for (;;) {
      if (!driver->inputsDue(error)) {
        status = fail("session " + inQuotes(options.replayPath) + ", " + error, 1);
        break;
      }
      if (!driver->replaying()) break;
      // Paused, the lines due go on (single steps); else the step before the next line.
      const int64_t before = sim->idleCount;
      if (!sim->paused) driver->step();
      if (sim->idleCount != before) traceRow();
    }
  } else {
    for (int64_t call = 1; call <= options.steps; ++call) {
      driver->inputsDue(error);
      driver->step();
      traceRow();
    }
  }
  const double wallMillis = millisOf(clockMicros) - sim->startTime;
  if (!options.quiet) {
    printSummary(sim->idleCount, wallMillis);
    if (replaying) {
      std::printf("%s\n", driver->stateLine().c_str());
    }
  }

  std::cout.flush();  // the report before a dump through the same stream
  if (dumping && !dump.write(writeDump, error)) {
    status = fail(dumpFailure + error, 1);
  }
  const auto writeTrace = [&traceText](std::FILE* out) {
    return std::fwrite(traceText.data(), 1, traceText.size(), out) == traceText.size() &&
           std::fflush(out) == 0 && !std::ferror(out);
  };
  if (tracing && !trace.write(writeTrace, error)) status = fail(traceFailure + error, 1);
  // A figure that stopped is said where it stopped; the run ends with a status of its own.
  if (sim->stoppedFigures > 0 && status == 0) {
    status = fail(std::to_string(sim->stoppedFigures) +
                      " figure(s) stopped: their state would no longer have been finite",
                  3);
  }
  // Whatever went to standard output (report, summary) must have arrived.
  std::cout.flush();
  const bool outputFailed = std::fflush(stdout) != 0 || std::ferror(stdout) || !std::cout;
  const bool wroteOutput = !options.quiet || dumpToStdout;
  if (wroteOutput && (outputFailed || stdoutClosed) && status == 0) {
    status = fail(stdoutClosed ? "the report was lost: standard output is closed"
                               : "the report was lost: standard output failed",
                  1);
  }
  return status;
}
