// Command line of the window program: our options, and the toolkit's, which are handed on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/input.h"
#include "platform/command_line.h"
#include "render/scene.h"

// Whether this toolkit saves a frame to a file (the desktop) or stops at it and leaves it on
// the page (a web page, where the page turns ?frame=N into --frame N).
// A page records every session, to save it when asked; the desktop program with --record.
#if defined(__EMSCRIPTEN__)
inline constexpr bool kToolkitSavesFrames = false;
inline constexpr bool kToolkitRecordsAlways = true;
#else
inline constexpr bool kToolkitSavesFrames = true;
inline constexpr bool kToolkitRecordsAlways = false;
#endif

// The largest grid the window shows.
inline constexpr int kMostWindowSide = 100;

struct WindowOptions {
  DrawMode draw = DrawMode::kBatched;
  int32_t side = kGridSide;    // the grid: side by side figures
  double speed = 0.0;          // the pace (app/pace.h): 0, as fast as it goes
  std::string statsPath;       // where the frames per second and SCR go at the end
  int64_t frame = 0;           // 0: none; else the frame to save (desktop) or to stop at (page)
  std::string framePath;       // desktop: the PNG file
  std::vector<KeyPress> keys;  // scripted, by step; those of one step in command-line order
  std::string recordPath;      // desktop: where the session goes when the program ends
  std::string replayPath;      // a session to show
  std::string modelPath;       // a URDF model to show instead of the built-in figure
  double spread = 0.0;         // figure f's first joint starts spread f radians further
  int lanes = 0;               // figures per SIMD batch; 0: the platform's default
  int threads = 0;             // stepping threads; 0: one per processor this process may use
  bool panel = false;          // the instruments' panel shown from the start (desktop)
  bool forces = false;         // the forces' arrows shown from the start
  bool help = false;
  // argv[0] and the toolkit's own options with their values, for glutInit, then a null.
  std::vector<char*> toolkitArgs;
};

// The usage, made from the options' declarations.
std::string windowUsage();

// Parses argv. On a bad argument returns false with a one-line message naming it in error.
bool parseWindowOptions(int argc, char** argv, WindowOptions& options, std::string& error);
