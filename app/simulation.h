// The state of the figures and the window-independent part of the program: start-up of the
// figures, the idle stepping with its clock and report, and the keys.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "app/command_line.h"
#include "model/grid.h"
#include "model/model.h"
#include "stepping/stepping_pool.h"

// Rows of thirteen doubles, one per figure, contiguous: rows[f][k] is joint k of figure f.
class JointRows {
 public:
  explicit JointRows(int64_t figures) : values_(static_cast<size_t>(figures) * kJointCount) {}
  double* operator[](int64_t f) { return values_.data() + f * kJointCount; }
  const double* operator[](int64_t f) const { return values_.data() + f * kJointCount; }
  double* data() { return values_.data(); }
  const double* data() const { return values_.data(); }

 private:
  std::vector<double> values_;
};

// The state of side * side figures; figure f = side * column + row.
struct FigureGrid {
  explicit FigureGrid(int32_t side = kGridSide)
      : side(side),
        count(static_cast<int64_t>(side) * side),
        momenta(count),
        angles(count),
        initialVelocities(count) {}

  int32_t side;
  int64_t count;
  JointRows momenta;
  JointRows angles;  // radians
  JointRows initialVelocities;
};

// The external forcing that the arrow keys select.
struct ForcingFlags {
  int32_t verticalMode = 0;         // 0 or 1
  int32_t horizontalDirection = 0;  // -1, 0 or +1
};

// How the idle calls step the figures.
struct SteppingOptions {
  int32_t side = kGridSide;              // 1 to kMaxGridSide
  int lanes = 0;                         // figures per SIMD batch; 0: defaultLanes()
  int threads = 0;                       // 0: one per processor this process may use (allowedCpus)
  Kernel kernel = Kernel::kSpecialised;  // used where it fits the model, else the generic one
};

struct Simulation {
  explicit Simulation(const SteppingOptions& options = {}) : options(options), grid(options.side) {}

  SteppingOptions options;
  Model model;
  FigureGrid grid;
  ForcingFlags forcing;
  double simulatedTime = 0.0;  // seconds
  int64_t idleCount = 0;
  int32_t stepsPerRedraw = 3;          // report and redraw on every stepsPerRedraw-th idle call
  double startTime = 0.0;              // clock reading at the end of start-up, milliseconds
  std::unique_ptr<SteppingPool> pool;  // made by initialiseFigures
};

// Wall-clock milliseconds since the process started.
int64_t clockMillis();
using MillisClock = int64_t (*)();

// Start-up of the figures: every figure at angles (-1.57, 0, ..., 0) with zero joint
// velocities, the model built, the velocities turned into momenta, and the stepping threads
// started: as many as asked for, but no more than there are batches of lanes.
void initialiseFigures(Simulation& sim);

// One idle call: steps every figure with its own grid place and the current flags, and
// advances the simulated clock. On every stepsPerRedraw-th call writes "SCR=" and the ratio
// of simulated to wall-clock time to report and returns true: a redraw is due.
bool idleStep(Simulation& sim, std::ostream& report, MillisClock clock);

// Special-key codes as the windowing toolkit delivers them.
constexpr int kKeyLeft = 100;
constexpr int kKeyUp = 101;
constexpr int kKeyRight = 102;
constexpr int kKeyDown = 103;

// Left and Right set the horizontal direction, Up clears both flags, Down sets vertical mode 1
// and clears the direction; other keys change nothing.
void applySpecialKey(ForcingFlags& forcing, int key);

// One step fewer per redraw, never below 1; one step more, up to the largest int32.
void slowerRedraw(Simulation& sim);
void fasterRedraw(Simulation& sim);

// A scripted key on the simulation: an arrow key's forcing, or one step fewer or more per redraw.
void pressKey(Simulation& sim, ScriptedKey key);

// Presses the keys of presses (in step order) that are due just before idle call step, from the
// one at next on; returns the first not yet pressed.
size_t pressKeysDue(Simulation& sim, const std::vector<KeyPress>& presses, size_t next,
                    int64_t step);
