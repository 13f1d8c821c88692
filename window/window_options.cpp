/*
 * Declares the window program's options once, in declare, so that the usage text and the parser
 * both come from the same calls. parseWindowOptions first splits argv: the toolkit's own options,
 * with their values, go to toolkitArgs, and the rest go to the CommandLine parser. The option
 * handlers capture the WindowOptions by reference, so declare must be given the very object that
 * parsing fills. Which options exist depends on kToolkitSavesFrames: the desktop gets
 * --save-frame, --record, --panel and the toolkit epilogue, and the page gets --frame instead.
 */
#include "window/window_options.h"

#include <limits>

#include "app/model_file.h"
#include "app/pace.h"

namespace {

// The toolkit's own options (freeglut's), and whether each takes a value.
struct ToolkitOption {
  const char* name;
  bool takesValue;
};
// Matched only when kToolkitSavesFrames is true; on the page every argument goes to the program's
// own parser. A match is an exact string comparison, so a value joined to its name is not
// recognised.
constexpr ToolkitOption kToolkitOptions[] = {
    {"-display", true}, {"-geometry", true}, {"-direct", false}, {"-indirect", false},
    {"-iconic", false}, {"-gldebug", false}, {"-sync", false},
};

// The upper bound for frame numbers, so any positive int64_t is accepted.
constexpr int64_t kLastFrame = std::numeric_limits<int64_t>::max();

// The window's options, declared once: the parser and the usage both come from here.
void declare(CommandLine& line, WindowOptions& o) {
  using Values = std::vector<std::string>;
  // wholeNumber checks the range before the setter runs: --grid 100 is accepted, --grid 101 and
  // --grid 0 are refused.
  line.option("--grid", {"SIDE"},
              "SIDE by SIDE figures, 1 to " + std::to_string(kMostWindowSide) + " (default " +
                  std::to_string(kGridSide) + "), as figures-headless has them",
              wholeNumber("--grid", 1, kMostWindowSide,
                          [&o](int64_t side) { o.side = static_cast<int32_t>(side); }));
  line.option("--speed", {"S"},
              "the pace: fast (as fast as it goes, the default), or physics' own time\n"
              "at 1, 0.5, 0.25 or 0.1 times the wall clock's",
              [&o](const Values& v, std::string& error) {
                // On success speedOfName has already written o.speed; on failure the message lists
                // the names that speedNames gives.
                if (speedOfName(v[0], o.speed)) return true;
                error = "--speed " + inQuotes(v[0]) + ": unknown speed (" + speedNames() + ")";
                return false;
              });
  line.option("--draw", {"MODE"},
              "how the sprites are drawn: batched (one array, the default) or\n"
              "immediate (one quad at a time, the reference)",
              oneOf("--draw", "unknown way of drawing", {"immediate", "batched"}, [&o](size_t i) {
                // The index follows the order of the list passed to oneOf: 0 is immediate and 1 is
                // batched.
                o.draw = i == 0 ? DrawMode::kImmediate : DrawMode::kBatched;
              }));
  if (kToolkitSavesFrames) {
    line.option(
        "--save-frame", {"N", "FILE"},
        "run as usual, save the N-th frame that the simulation asks for (the\n"
        "state after idle call 3N at 3 steps per redraw) as a PNG file, exit",
        [&o](const Values& v, std::string& error) {
          // The lower bound is 1 because a frame of 0 in WindowOptions means that no frame is
          // saved.
          if (!parseNumber("--save-frame", v[0], 1, kLastFrame, o.frame, error)) return false;
          if (v[1].empty()) {
            error = "--save-frame needs a file name after the frame number";
            return false;
          }
          o.framePath = v[1];
          return true;
        },
        CommandLine::Repeat::kOnce);
  } else {
    line.option("--frame", {"N"},
                "stop after drawing the N-th frame that the simulation asks for, and\n"
                "leave it on the page",
                wholeNumber("--frame", 1, kLastFrame, [&o](int64_t n) { o.frame = n; }));
  }
  line.option(
      "--key", {"STEP:KEY"},
      "press KEY just before step STEP, as the keys do; KEY is one of left,\n"
      "right, up, down, slower, faster, pause (or resume), step, reset",
      [&o](const Values& v, std::string& error) {
        // Each --key adds one press, since it is declared with kEachCounts; presses are appended
        // in command-line order here and sorted by step only at the end of parsing.
        KeyPress press{};
        if (!parseKeyPress(v[0], std::numeric_limits<int64_t>::max(), press, error, true)) {
          return false;
        }
        o.keys.push_back(press);
        return true;
      },
      CommandLine::Repeat::kEachCounts);
  // file builds a handler that refuses an empty name and stores the path in the field it was
  // given. That field is a member of o, so the handler is usable only while o lives.
  const auto file = [](const std::string& name, std::string& path) {
    return [name, &path](const Values& v, std::string& error) {
      if (v[0].empty()) {
        error = name + " needs a file name";
        return false;
      }
      path = v[0];
      return true;
    };
  };
  if (kToolkitSavesFrames) {
    line.option("--record", {"FILE"},
                "write the session (every input, at its step) to FILE when the program\n"
                "ends, for --replay here or in figures-headless",
                file("--record", o.recordPath), CommandLine::Repeat::kOnce);
  }
  line.option("--stats", {"FILE"},
              "write the frames a second, SCR and the rate of physics' time of the\n"
              "last 5 s to FILE at the end",
              file("--stats", o.statsPath), CommandLine::Repeat::kOnce);
  line.option("--model", {"FILE"},
              "show the model of a URDF file (models/*.urdf) instead of the built-in\n"
              "figure",
              file("--model", o.modelPath), CommandLine::Repeat::kOnce);
  line.option(
      "--spread", {"R"}, "start figure f's first joint R f radians further (default 0)",
      [&o](const std::vector<std::string>& v, std::string& error) {
        return readSpread(v[0], o.spread, error);
      },
      CommandLine::Repeat::kOnce);
  line.option("--lanes", {"N"},
              "figures per SIMD batch: 1, 2, 4 or 8 (default: the widest this\n"
              "processor runs on x86-64, 2 elsewhere)",
              [&o](const std::vector<std::string>& v, std::string& error) {
                return readLanes(v[0], o.lanes, error);
              });
  line.option("--threads", {"N"},
              "stepping threads (default: one per processor that this process may\n"
              "use); the numbers are the same with any",
              [&o](const std::vector<std::string>& v, std::string& error) {
                return readThreads(v[0], o.threads, error);
              });
  line.option("--replay", {"FILE"},
              "show a recorded session from its start to its end, where it pauses",
              file("--replay", o.replayPath), CommandLine::Repeat::kOnce);
  line.flag("--forces",
            "show the forces from the start: the pull's at the held point, the keys'\n"
            "torques at the selected figure's joints (f shows and hides them)",
            [&o] { o.forces = true; });
  if (kToolkitSavesFrames) {
    line.flag("--panel",
              "show the instruments from the start: the model, the pace, the selected\n"
              "figure's energies and plots (i shows and hides them)",
              [&o] { o.panel = true; });
  }
}

// Only the desktop hands options on to the toolkit, so only its usage mentions them.
const char* const kToolkitEpilogue =
    kToolkitSavesFrames
        ? "The toolkit's options are handed to it: -display DISPLAY, -geometry WxH+X+Y, -direct,\n"
          "-indirect, -iconic, -gldebug, -sync.\n"
        : "";

}  // namespace

std::string windowUsage() {
  CommandLine line("figures", kToolkitEpilogue);
  WindowOptions options;
  // The options here are a throwaway: their handlers never run, and only the declarations'
  // descriptions reach the usage.
  declare(line, options);
  return line.usage();
}

bool parseWindowOptions(int argc, char** argv, WindowOptions& options, std::string& error) {
  // Resetting first lets toolkitArgs and keys start empty, even when options was filled before.
  options = WindowOptions{};
  options.toolkitArgs.push_back(argv[0]);
  // The toolkit's own options go to it, with their values; the rest are ours.
  std::vector<char*> ours = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    const ToolkitOption* toolkit = nullptr;
    for (const ToolkitOption& option : kToolkitOptions) {
      // The check of kToolkitSavesFrames sits inside the loop, so on the page no argument ever
      // counts as a toolkit option.
      if (kToolkitSavesFrames && std::string(argv[i]) == option.name) toolkit = &option;
    }
    if (toolkit == nullptr) {
      ours.push_back(argv[i]);
      continue;
    }
    options.toolkitArgs.push_back(argv[i]);
    if (toolkit->takesValue) {
      // For example, "figures -geometry" with nothing after it fails here, before any of our own
      // options are parsed.
      if (i + 1 >= argc) {
        error = std::string("missing value for ") + toolkit->name;
        return false;
      }
      // The pre-increment consumes the value, so the loop never sees it as an option of ours.
      options.toolkitArgs.push_back(argv[++i]);
    }
  }
  options.toolkitArgs.push_back(nullptr);

  CommandLine line("figures", kToolkitEpilogue);
  declare(line, options);
  // ours still begins with argv[0], so the parser receives an argv of the usual shape.
  if (!line.parse(static_cast<int>(ours.size()), ours.data(), error)) return false;
  options.help = line.helpAsked();
  // The sort runs only after every --key has been read, because they may be given in any step
  // order.
  sortKeyPresses(options.keys);
  return true;
}
