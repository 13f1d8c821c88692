#include "window/window_options.h"

#include <cstring>
#include <limits>

#if defined(__EMSCRIPTEN__)
const char* const kWindowUsage =
    "usage: figures [--draw immediate|batched] [--frame N] [--key STEP:KEY]... [--help]\n"
    "  --draw MODE     how the sprites are drawn: batched (one array, the default) or\n"
    "                  immediate (one quad at a time, the reference)\n"
    "  --frame N       stop after drawing the N-th frame that the simulation asks for, and\n"
    "                  leave it on the page\n"
    "  --key STEP:KEY  press KEY just before idle call STEP; KEY is one of left, right, up,\n"
    "                  down, slower, faster\n"
    "  --help          print this and exit\n";
#else
const char* const kWindowUsage =
    "usage: figures [--draw immediate|batched] [--save-frame N FILE] [--key STEP:KEY]...\n"
    "               [--help] [TOOLKIT OPTIONS]\n"
    "  --draw MODE          how the sprites are drawn: batched (one array, the default) or\n"
    "                       immediate (one quad at a time, the reference)\n"
    "  --save-frame N FILE  run as usual, save the N-th frame that the simulation asks for (the\n"
    "                       state after idle call 3N at 3 steps per redraw) as a PNG file, exit\n"
    "  --key STEP:KEY       press KEY just before idle call STEP, as the arrow and - + keys do;\n"
    "                       KEY is one of left, right, up, down, slower, faster\n"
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
  return parseNumber(option, text, 1, std::numeric_limits<int64_t>::max(), frame, error);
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
    } else if (is("--key")) {
      if (!value("--key", text)) return false;
      KeyPress press{};
      if (!parseKeyPress(text, std::numeric_limits<int64_t>::max(), press, error)) return false;
      options.keys.push_back(press);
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
  sortKeyPresses(options.keys);
  return true;
}
