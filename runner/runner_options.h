// Command line of the headless runner.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "stepping/batch.h"

struct RunnerOptions {
  int64_t steps = 3000;
  std::vector<KeyPress> keys;  // by step; those of one step in command-line order
  std::string dumpPath;        // empty: no dump; "-": standard output
  bool quiet = false;
  int lanes = 0;    // 0: defaultLanes()
  int threads = 0;  // 0: one per processor this process may use
  int32_t side = 10;
  Kernel kernel = Kernel::kSpecialised;
  bool help = false;  // --help: print the usage and run nothing
};

constexpr const char* kRunnerUsage =
    "usage: figures-headless [--steps N] [--key STEP:KEY]... [--dump FILE] [--quiet]\n"
    "                        [--lanes N] [--threads N] [--grid SIDE]\n"
    "                        [--kernel generic|specialised] [--help]\n"
    "  --steps N        idle calls to run (default 3000)\n"
    "  --key STEP:KEY   press KEY just before idle call STEP (1..N); KEY is one of\n"
    "                   left, right, up, down, slower, faster\n"
    "  --dump FILE      write the final angles and momenta, one figure per line ('-': stdout)\n"
    "  --quiet          print no report lines and no summary\n"
    "  --lanes N        figures per SIMD batch: 1, 2, 4 or 8 (default: the widest this\n"
    "                   processor runs on x86-64, 2 on ARM64, 1 in WebAssembly)\n"
    "  --threads N      stepping threads, 1 or more (default: one per processor that this\n"
    "                   process may use); never more than there are batches of lanes\n"
    "  --grid SIDE      SIDE by SIDE figures, 1 to 1000 (default 10)\n"
    "  --kernel K       the evaluation: specialised (derived for this model, the default)\n"
    "                   or generic\n"
    "  --help           print this and exit\n";

// Parses argv. On a bad argument returns false with a one-line message naming it in error.
// Lane widths that this processor does not run are refused.
bool parseRunnerOptions(int argc, char** argv, RunnerOptions& options, std::string& error);
