#include "window/window_options.h"

#include <charconv>
#include <cstring>
#include <limits>

#if defined(__EMSCRIPTEN__)
const char* const kWindowUsage =
    "usage: figures [--draw immediate|batched] [--frame N] [--help]\n"
    "  --draw MODE   how the sprites are drawn: batched (one array, the default) or immediate\n"
    "                (one quad at a time, the reference)\n"
    "  --frame N     stop after drawing the N-th frame that the simulation asks for, and leave\n"
    "                it on the page\n"
    "  --help        print this and exit\n";
#else
const char* const kWindowUsage =
    "usage: figures [--draw immediate|batched] [--save-frame N FILE] [--help] [TOOLKIT OPTIONS]\n"
    "  --draw MODE          how the sprites are drawn: batched (one array, the default) or\n"
    "                       immediate (one quad at a time, the reference)\n"
    "  --save-frame N FILE  run as usual, save the N-th frame that the simulation asks for (the\n"
    "                       state after idle call 3N at 3 steps per redraw) as a PNG file, exit\n"
    "  --help               print this and exit\n"
    "  The toolkit's options are handed to it: -display DISPLAY, -geometry WxH+X+Y, -direct,\n"
    "  -indirect, -iconic, -gldebug, -sync.\n";
#endif

namespace {

// The toolkit's own options (freeglut's), and whether each takes a value.
struct ToolkitOption {
  const char* name;
  bool takesValue;
};
constexpr ToolkitOption kToolkitOptions[] = {
    {"-display", true}, {"-geometry", true}, {"-direct", false}, {"-indirect", false},
    {"-iconic", false}, {"-gldebug", false}, {"-sync", false},
};

bool parseFrame(const std::string& option, const char* text, int64_t& frame, std::string& error) {
  const char* end = text + std::strlen(text);
  const auto [ptr, ec] = std::from_chars(text, end, frame);
  if (*text == '\0' || ptr != end || ec == std::errc::invalid_argument) {
    error = option + " needs a whole number of frames, not '" + text + "'";
    return false;
  }
  if (ec == std::errc::result_out_of_range || frame < 1) {
    error = option + " " + text + " is out of range (1 to " +
            std::to_string(std::numeric_limits<int64_t>::max()) + ")";
    return false;
  }
  return true;
}

}  // namespace

bool parseWindowOptions(int argc, char** argv, WindowOptions& options, std::string& error) {
  options = WindowOptions{};
  options.toolkitArgs.push_back(argv[0]);
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // The value of an option: the rest of --name=value, or the next argument.
    const auto value = [&](const std::string& name, const char*& text) {
      if (arg.size() > name.size() && arg[name.size()] == '=') {
        text = argv[i] + name.size() + 1;
        return true;
      }
      if (i + 1 >= argc) {
        error = "missing value for " + name;
        return false;
      }
      text = argv[++i];
      return true;
    };
    const auto is = [&](const std::string& name) {
      return arg == name || arg.rfind(name + "=", 0) == 0;
    };
    const char* text = nullptr;
    if (arg == "--help" || arg == "-h") {
      options.help = true;
      return true;  // the usage is all that is asked for
    } else if (is("--draw")) {
      if (!value("--draw", text)) return false;
      if (std::strcmp(text, "batched") == 0) {
        options.draw = DrawMode::kBatched;
      } else if (std::strcmp(text, "immediate") == 0) {
        options.draw = DrawMode::kImmediate;
      } else {
        error = std::string("--draw ") + text + ": unknown way of drawing (immediate or batched)";
        return false;
      }
    } else if (kToolkitSavesFrames && is("--save-frame")) {
      if (!value("--save-frame", text) || !parseFrame("--save-frame", text, options.frame, error)) {
        return false;
      }
      if (i + 1 >= argc || argv[i + 1][0] == '\0') {
        error = "--save-frame needs a file name after the frame number";
        return false;
      }
      options.framePath = argv[++i];
    } else if (!kToolkitSavesFrames && is("--frame")) {
      if (!value("--frame", text) || !parseFrame("--frame", text, options.frame, error)) {
        return false;
      }
    } else {
      bool known = false;
      for (const ToolkitOption& option : kToolkitOptions) {
        if (arg != option.name) continue;
        known = true;
        options.toolkitArgs.push_back(argv[i]);
        if (option.takesValue) {
          if (i + 1 >= argc) {
            error = "missing value for " + arg;
            return false;
          }
          options.toolkitArgs.push_back(argv[++i]);
        }
      }
      if (!known) {
        error = (arg.size() > 1 && arg[0] == '-' ? "unknown option '" : "unexpected argument '") +
                arg + "'";
        return false;
      }
    }
  }
  options.toolkitArgs.push_back(nullptr);
  return true;
}
