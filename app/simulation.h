// The state of the figures and the window-independent part of the program: start-up of the
// figures, the idle stepping with its clock and report, and the keys.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "app/command_line.h"
#include "dynamics/controller.h"
#include "dynamics/pull.h"
#include "model/grid.h"
#include "model/model.h"
#include "model/workspace.h"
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

// How the idle calls step the figures.
struct SteppingOptions {
  int32_t side = kGridSide;              // 1 to kMaxGridSide
  int lanes = 0;                         // figures per SIMD batch; 0: defaultLanes()
  int threads = 0;                       // 0: one per processor this process may use (allowedCpus)
  Kernel kernel = Kernel::kSpecialised;  // used where it fits the model, else the generic one
};

struct Session;
struct Input;

struct Simulation {
  explicit Simulation(const SteppingOptions& options = {}) : options(options), grid(options.side) {}

  SteppingOptions options;
  Model model;
  FigureGrid grid;
  ForcingFlags forcing;
  double simulatedTime = 0.0;  // seconds
  int64_t idleCount = 0;       // steps taken since start-up: idle calls that stepped, single steps
  int32_t stepsPerRedraw = 3;  // report and redraw on every stepsPerRedraw-th step
  int64_t reports = 0;         // report lines so far: the frames asked for
  double speed = 0.0;      // the pace against the wall clock (app/pace.h): 0, as fast as it goes
  double startTime = 0.0;  // clock reading at the end of start-up (or reset), milliseconds

  // Paused, idle calls take no step; the time paused does not count as wall time.
  bool paused = false;
  double pausedAt = 0.0;  // clock reading when paused

  // A figure held by the user, and the pointer in the scene that pulls it.
  bool holding = false;
  Grab grab;
  double pointerX = 0.0;
  double pointerY = 0.0;

  Session* session = nullptr;            // where the inputs go, if they are recorded
  std::unique_ptr<Workspace> workspace;  // one figure's scratch, made by initialiseFigures
  // The pull's two velocity recursions, as one evaluation of two lanes of the derived kernel.
  std::unique_ptr<FigureStepper> pullStepper;
  std::unique_ptr<SteppingPool> pool;  // made by initialiseFigures
};

// Wall-clock milliseconds since the process started.
int64_t clockMillis();
using MillisClock = int64_t (*)();

// Start-up of the figures: every figure at angles (-1.57, 0, ..., 0) with zero joint
// velocities, the model built, the velocities turned into momenta, and the stepping threads
// started: as many as asked for, but no more than there are batches of lanes.
void initialiseFigures(Simulation& sim);

// The forcing of the next step: the keys' flags, and the held figure's pull from its state now.
StepForcing stepForcing(Simulation& sim);

// One idle call's step: steps every figure with its own grid place and the step's forcing, and
// advances the simulated clock. On every stepsPerRedraw-th step writes "SCR=" and the ratio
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

// Applies an input and records it in the session, if there is one (and the state's hash after a
// pause, a step or a reset). A pause or resume that would not change anything, and a move or
// release with no figure held, do nothing and are not recorded. A step (paused or not) is taken
// as an idle call's, reporting when due, but its time does not count in SCR; a reset puts every
// figure back in its start-up state, the keys' forcing and the steps per redraw at theirs, lets
// go of a held figure and starts SCR's clock afresh. Returns whether anything changed.
bool applyInput(Simulation& sim, const Input& input, std::ostream& report, MillisClock clock);

// The input that a scripted key makes now (Space's pause toggles).
Input inputOfKey(const Simulation& sim, ScriptedKey key);

// Presses the keys of presses (in step order) that are due by idle call step (those of that step,
// and of earlier ones that single steps passed over), from the one at next on, up to and
// including the first single step; returns the first not yet pressed.
size_t pressKeysDue(Simulation& sim, const std::vector<KeyPress>& presses, size_t next,
                    int64_t step, std::ostream& report, MillisClock clock);

// Starts recording into session: the grid, the sine table and the state now.
void startSession(Simulation& sim, Session& session);
// The state at the end, once recording stops.
void endSession(Simulation& sim);

// Applies the session's lines due at the steps taken so far, from the one at next on, up to and
// including the first single step, checking each state line; returns false with a one-line
// message in error at a state that differs. next is then the first line not yet applied (the
// end when the session is over): more may be due after a single step.
bool replayDue(Simulation& sim, const Session& session, size_t& next, std::ostream& report,
               MillisClock clock, std::string& error);
