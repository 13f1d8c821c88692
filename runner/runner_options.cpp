#include "runner/runner_options.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

#include "app/simulation.h"
#include "stepping/batch.h"
#include "stepping/cpu_budget.h"

namespace {

constexpr int kMaxThreads = 1024;
constexpr int64_t kMaxSteps = std::numeric_limits<int64_t>::max();

enum class Number { kWhole, kNotWhole, kTooLarge };

// Reads text as a whole number (digits with an optional minus sign, nothing else).
Number readWholeNumber(const std::string& text, int64_t& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ptr != end || (ec != std::errc() && ec != std::errc::result_out_of_range)) {
    return Number::kNotWhole;
  }
  return ec == std::errc::result_out_of_range ? Number::kTooLarge : Number::kWhole;
}

// Reads a whole number from lo to hi into value; otherwise says in error what is wrong with
// the text, naming it as what.
bool parseNumber(const std::string& what, const std::string& text, int64_t lo, int64_t hi,
                 int64_t& value, std::string& error) {
  const Number read = readWholeNumber(text, value);
  if (read == Number::kNotWhole) {
    error = what + " needs a whole number, not '" + text + "'";
    return false;
  }
  if (read == Number::kTooLarge || value < lo || value > hi) {
    error = what + " " + text + " is out of range (" + std::to_string(lo) + " to " +
            std::to_string(hi) + ")";
    return false;
  }
  return true;
}

bool parseKeyName(const std::string& name, RunnerKey& key) {
  static const struct {
    const char* name;
    RunnerKey key;
  } kNames[] = {{"left", RunnerKey::kLeft},     {"right", RunnerKey::kRight},
                {"up", RunnerKey::kUp},         {"down", RunnerKey::kDown},
                {"slower", RunnerKey::kSlower}, {"faster", RunnerKey::kFaster}};
  for (const auto& entry : kNames) {
    if (name == entry.name) {
      key = entry.key;
      return true;
    }
  }
  return false;
}

// STEP:KEY, with STEP from 1 to steps.
bool parseKeyPress(const std::string& text, int64_t steps, KeyPress& press, std::string& error) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos) {
    error = "--key needs STEP:KEY, not '" + text + "'";
    return false;
  }
  const std::string step = text.substr(0, colon), name = text.substr(colon + 1);
  if (!parseKeyName(name, press.key)) {
    error =
        "--key " + text + ": unknown key '" + name + "' (left, right, up, down, slower, faster)";
    return false;
  }
  const Number read = readWholeNumber(step, press.step);
  if (read == Number::kNotWhole) {
    error = "--key " + text + ": step '" + step + "' is not a whole number";
    return false;
  }
  if (read == Number::kTooLarge || press.step < 1 || press.step > steps) {
    error = "--key " + text + ": step " + step + " is outside 1.." + std::to_string(steps);
    return false;
  }
  return true;
}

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
          if (!kBuildHasThreads && value > 1) {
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
      default:
        // An unknown short option is named by its letter: it may stand inside a cluster such
        // as -xy, where optind has not moved on yet.
        error = optopt != 0 ? std::string("unknown argument '-") + static_cast<char>(optopt) + "'"
                            : std::string("unknown argument '") + argv[optind - 1] + "'";
        return false;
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
  std::stable_sort(options.keys.begin(), options.keys.end(),
                   [](const KeyPress& a, const KeyPress& b) { return a.step < b.step; });
  return true;
}
