/*
 * Builds the headless runner's command line. One declare function registers every option on a
 * CommandLine, writing into a RunnerOptions and a list of raw key texts, and both the usage text
 * and the parser come from that declaration. Parsing starts from default options and runs the
 * CommandLine parse, stopping early when help is asked. It then refuses --steps, --key or --grid
 * alongside --replay, and only after that reads the key texts against the final step count.
 */
#include "runner/runner_options.h"

#include <limits>

#include "app/model_file.h"
#include "stepping/batch.h"
#include "stepping/cpu_budget.h"

namespace {

// Upper bound for --steps. With the lower bound 0, any non-negative int64_t is accepted, so zero
// steps is allowed.
constexpr int64_t kMaxSteps = std::numeric_limits<int64_t>::max();

// The runner's options, declared once: the parser and the usage both come from here.
void declare(CommandLine& line, RunnerOptions& o, std::vector<std::string>& keyTexts) {
  using Values = std::vector<std::string>;
  line.option("--steps", {"N"}, "idle calls to run (default 3000)",
              wholeNumber("--steps", 0, kMaxSteps, [&o](int64_t n) {
                o.steps = n;
                // steps has a default of 3000, so this flag is the only way to tell an explicit
                // --steps from the default; the --replay conflict check relies on it.
                o.stepsGiven = true;
              }));
  line.option(
      "--key", {"STEP:KEY"},
      "press KEY just before idle call STEP (1..N); KEY is one of\n"
      "left, right, up, down, slower, faster",
      [&keyTexts](const Values& v, std::string&) {
        // The step in a key is read against the step count, and --steps may come later on the
        // line. For example, in "--key 5:left --steps 4", the key is parsed only after 4 is known.
        keyTexts.push_back(v[0]);  // read once --steps is known
        return true;
      },
      CommandLine::Repeat::kEachCounts);
  line.option("--dump", {"FILE"},
              "write the final angles and momenta, one figure per line ('-': stdout)",
              [&o](const Values& v, std::string& error) {
                // An empty name is refused here; "-" passes through and stands for standard
                // output.
                if (v[0].empty()) {
                  error = "--dump needs a file name, or - for standard output";
                  return false;
                }
                o.dumpPath = v[0];
                return true;
              });
  line.option("--trace", {"FILE"},
              "write, after every step, the selected figure's energies and the\n"
              "neighbours' distance in state space, as CSV ('-': stdout)",
              [&o](const Values& v, std::string& error) {
                if (v[0].empty()) {
                  error = "--trace needs a file name, or - for standard output";
                  return false;
                }
                o.tracePath = v[0];
                return true;
              });
  line.flag("--quiet", "print no report lines and no summary", [&o] { o.quiet = true; });
  line.option("--replay", {"FILE"},
              "run a recorded session to its end, checking every state it recorded;\n"
              "its grid, steps and inputs come from the file",
              [&o](const Values& v, std::string& error) {
                if (v[0].empty()) {
                  error = "--replay needs a session file";
                  return false;
                }
                o.replayPath = v[0];
                return true;
              });
  line.option("--lanes", {"N"},
              "figures per SIMD batch: 1, 2, 4 or 8 (default: the widest this\n"
              "processor runs on x86-64, 2 elsewhere)",
              [&o](const Values& v, std::string& error) {
                // readLanes writes the width into the stepping options and reports a bad value
                // through error.
                return readLanes(v[0], o.stepping.lanes, error);
              });
  line.option("--threads", {"N"},
              "stepping threads, 1 or more (default: one per processor that this\n"
              "process may use); never more than there are batches of lanes",
              [&o](const Values& v, std::string& error) {
                return readThreads(v[0], o.stepping.threads, error);
              });
  line.option("--grid", {"SIDE"},
              "SIDE by SIDE figures, 1 to " + std::to_string(kMaxGridSide) + " (default " +
                  std::to_string(kGridSide) + ")",
              wholeNumber("--grid", 1, kMaxGridSide, [&o](int64_t side) {
                o.stepping.side = static_cast<int32_t>(side);
                // Recorded for the same --replay conflict check as stepsGiven.
                o.gridGiven = true;
              }));
  line.option(
      "--model", {"FILE"},
      "step the model of a URDF file (models/*.urdf) instead of the built-in\n"
      "figure",
      [&o](const Values& v, std::string& error) {
        if (v[0].empty()) {
          error = "--model needs a URDF file";
          return false;
        }
        o.modelPath = v[0];
        return true;
      },
      CommandLine::Repeat::kOnce);
  line.option(
      "--spread", {"R"},
      "start figure f's first joint R f radians further (default 0): nearby\n"
      "starts, to watch them part",
      [&o](const Values& v, std::string& error) {
        return readSpread(v[0], o.stepping.spread, error);
      },
      CommandLine::Repeat::kOnce);
  line.option("--kernel", {"K"},
              "the evaluation: specialised (the one derived for a bundled model,\n"
              "the default; the data path for any other) or generic (the data path)",
              oneOf("--kernel", "unknown kernel", {"generic", "specialised"}, [&o](size_t i) {
                // The index follows the order of the list above: 0 is generic, 1 is specialised.
                o.stepping.kernel = i == 0 ? Kernel::kGeneric : Kernel::kSpecialised;
              }));
}

}  // namespace

std::string runnerUsage() {
  // The options and key texts exist only so declare has something to bind to. Since only the usage
  // is read, none of the callbacks run.
  CommandLine line("figures-headless");
  RunnerOptions options;
  std::vector<std::string> keyTexts;
  declare(line, options, keyTexts);
  return line.usage();
}

bool parseRunnerOptions(int argc, char** argv, RunnerOptions& options, std::string& error) {
  // Resetting first means nothing the caller left in options survives into the result.
  options = RunnerOptions{};
  CommandLine line("figures-headless");
  std::vector<std::string> keyTexts;
  declare(line, options, keyTexts);
  if (!line.parse(argc, argv, error)) return false;
  // This returns before the --replay check and before key parsing, so with --help, conflicting or
  // malformed keys are not reported.
  if (line.helpAsked()) {
    options.help = true;
    return true;
  }
  if (!options.replayPath.empty()) {
    // Only the first conflict is named, checked in the order --steps, --key, --grid. For example,
    // "--replay s --grid 4 --key 1:left" reports --key.
    const char* taken = options.stepsGiven  ? "--steps"
                        : !keyTexts.empty() ? "--key"
                        : options.gridGiven ? "--grid"
                                            : nullptr;
    if (taken != nullptr) {
      error = std::string(taken) + " cannot go with --replay, which takes it from the session";
      return false;
    }
  }
  // Keys are checked once --steps is known, then put in step order, those of one step in the
  // order given.
  for (const std::string& text : keyTexts) {
    KeyPress press{};
    // The first bad key stops parsing. The keys read before it remain in options.keys, unsorted.
    if (!parseKeyPress(text, options.steps, press, error)) return false;
    options.keys.push_back(press);
  }
  sortKeyPresses(options.keys);
  return true;
}
