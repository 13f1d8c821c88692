#include "runner/runner_options.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

#include "app/command_line.h"
#include "app/simulation.h"
#include "stepping/batch.h"
#include "stepping/cpu_budget.h"

namespace {

constexpr int kMaxThreads = 1024;
constexpr int64_t kMaxSteps = std::numeric_limits<int64_t>::max();

bool parseLanes(const std::string& text, int& lanes, std::string& error) {
  int64_t value = 0;
  if (!parseNumber("--lanes", text, 1, 8, value, error)) return false;
  if (value != 1 && value != 2 && value != 4 && value != 8) {
    error = "--lanes " + text + " is not a lane width (1, 2, 4 or 8)";
    return false;
  }
  if (!lanesSupported(static_cast<int>(value))) {
    error = "--lanes " + text + ": this processor runs at most " + std::to_string(widestLanes()) +
            " lanes";
    return false;
  }
  lanes = static_cast<int>(value);
  return true;
}

}  // namespace

bool parseRunnerOptions(int argc, char** argv, RunnerOptions& options, std::string& error) {
  static const option kLongOptions[] = {
      {"steps", required_argument, nullptr, 's'},  {"key", required_argument, nullptr, 'k'},
      {"dump", required_argument, nullptr, 'd'},   {"quiet", no_argument, nullptr, 'q'},
      {"lanes", required_argument, nullptr, 'l'},  {"threads", required_argument, nullptr, 't'},
      {"grid", required_argument, nullptr, 'g'},   {"help", no_argument, nullptr, 'h'},
      {"kernel", required_argument, nullptr, 'K'}, {nullptr, 0, nullptr, 0}};
  options = RunnerOptions{};
  std::vector<std::string> keyTexts;
  int64_t value = 0;
  opterr = 0;  // the messages below name the argument themselves
  optind = 0;  // full re-initialisation, so the parser can run more than once
  for (;;) {
    const int c = getopt_long(argc, argv, "+:", kLongOptions, nullptr);
    if (c == -1) break;
    switch (c) {
      case 's':
        if (!parseNumber("--steps", optarg, 0, kMaxSteps, options.steps, error)) return false;
        break;
      case 'k':
        keyTexts.emplace_back(optarg);
        break;
      case 'd':
        if (*optarg == '\0') {
          error = "--dump needs a file name, or - for standard output";
          return false;
        }
        options.dumpPath = optarg;
        break;
      case 'q':
        options.quiet = true;
        break;
      case 'l':
        if (!parseLanes(optarg, options.lanes, error)) return false;
        break;
      case 't':
        if (!parseNumber("--threads", optarg, 1, kBuildHasThreads ? kMaxThreads : 1, value,
                         error)) {
          // A whole number above 1 that this build cannot take: say why.
          int64_t asked = 0;
          if (!kBuildHasThreads && readWholeNumber(optarg, asked) != Number::kNotWhole &&
              (asked > 1 || optarg[0] != '-')) {
            error = std::string("--threads ") + optarg + ": this build has no threads (1 only)";
          }
          return false;
        }
        options.threads = static_cast<int>(value);
        break;
      case 'g':
        if (!parseNumber("--grid", optarg, 1, kMaxGridSide, value, error)) return false;
        options.side = static_cast<int32_t>(value);
        break;
      case 'K':
        if (std::string(optarg) == "generic") {
          options.kernel = Kernel::kGeneric;
        } else if (std::string(optarg) == "specialised") {
          options.kernel = Kernel::kSpecialised;
        } else {
          error = std::string("--kernel ") + optarg + ": unknown kernel (generic or specialised)";
          return false;
        }
        break;
      case 'h':
        options.help = true;
        return true;  // the usage is all that is asked for
      case ':':
        error = std::string("missing value for ") + argv[optind - 1];
        return false;
      default: {
        // A long option is named as typed: a value given to one that takes none, or one not
        // known. An unknown short option is named by its letter: it may stand inside a cluster
        // such as -xy, where optind has not moved on yet.
        const std::string typed = argv[optind - 1];
        if (typed.rfind("--", 0) == 0) {
          const size_t equals = typed.find('=');
          error = equals != std::string::npos && optopt != 0
                      ? typed.substr(0, equals) + " takes no value, not '" +
                            typed.substr(equals + 1) + "'"
                      : "unknown argument '" + typed + "'";
        } else {
          error = std::string("unknown argument '-") + static_cast<char>(optopt) + "'";
        }
        return false;
      }
    }
  }
  if (optind < argc) {
    error = std::string("unexpected argument '") + argv[optind] + "'";
    return false;
  }
  // Keys are checked after the loop, since --steps may come after them; then put in step
  // order, those of one step in the order given.
  for (const std::string& text : keyTexts) {
    KeyPress press{};
    if (!parseKeyPress(text, options.steps, press, error)) return false;
    options.keys.push_back(press);
  }
  sortKeyPresses(options.keys);
  return true;
}
