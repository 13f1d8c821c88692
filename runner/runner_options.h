// Command line of the headless runner.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/input.h"
#include "app/simulation.h"
#include "platform/command_line.h"

struct RunnerOptions {
  int64_t steps = 3000;
  std::vector<KeyPress> keys;  // by step; those of one step in command-line order
  std::string dumpPath;        // empty: no dump; "-": standard output
  std::string tracePath;       // empty: no trace; "-": standard output
  bool quiet = false;
  std::string replayPath;  // a session to replay; empty: none
  std::string modelPath;   // a URDF model to step instead of the built-in figure; empty: none
  bool stepsGiven = false;
  bool gridGiven = false;
  SteppingOptions stepping;  // the grid, lanes, threads and kernel, handed to the simulation whole
  bool help = false;         // --help: print the usage and run nothing
};

// The usage, made from the options' declarations.
std::string runnerUsage();

// Parses argv. On a bad argument returns false with a one-line message naming it in error.
// Lane widths that this processor does not run are refused.
bool parseRunnerOptions(int argc, char** argv, RunnerOptions& options, std::string& error);
