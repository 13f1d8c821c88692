// The simulation of the grid: the figures' state and model, the stepping, the simulated clock
// with its report, and what the inputs do to them. It neither records nor paces: the driver
// (app/driver.h) does that around it.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>

#include "app/figure_grid.h"
#include "app/input.h"
#include "dynamics/controller.h"
#include "model/grid.h"
#include "model/model.h"
#include "platform/clock.h"
#include "stepping/stepping_pool.h"

// Steps per redraw at start-up and after a reset.
constexpr int32_t kStepsPerRedraw = 3;

// How the idle calls step the figures.
struct SteppingOptions {
  int32_t side = kGridSide;              // 1 to kMaxGridSide
  int lanes = 0;                         // figures per SIMD batch; 0: defaultLanes()
  int threads = 0;                       // 0: one per processor this process may use (allowedCpus)
  Kernel kernel = Kernel::kSpecialised;  // the derived one where the model has one
  // A model from a file; none: the built-in figure. spread: figure f's first joint starts
  // spread f radians further.
  std::shared_ptr<const Model> fileModel{};
  double spread = 0.0;
};

// The model that the options name: the file's, or the built-in figure (built once).
std::shared_ptr<const Model> steppedModel(const SteppingOptions& options);

struct Simulation {
  explicit Simulation(const SteppingOptions& options = {})
      : options(options),
        model(steppedModel(options)),
        baseModel(model),
        grid(options.side, model->count()) {}

  SteppingOptions options;
  std::shared_ptr<const Model> model;  // what every figure is: never null
  // The model as it was started, and the settings that scale it into model (gravity, every
  // joint's own damping, the keys' torque; 1: as it is); a reset puts them back.
  std::shared_ptr<const Model> baseModel;
  double gravityScale = 1.0, dampingScale = 1.0, keyTorqueScale = 1.0;
  FigureGrid grid;
  ForcingFlags flags;          // what the keys select
  double simulatedTime = 0.0;  // seconds
  // Steps taken since start-up: idle calls that stepped, and single steps (its name from the
  // idle calls that were once the only steps).
  int64_t idleCount = 0;
  // Report (and, as fast as it goes, redraw) on every stepsPerRedraw-th step. Paced, the frames
  // come from the clock, and this counts only the reports.
  int32_t stepsPerRedraw = kStepsPerRedraw;
  int64_t reports = 0;     // report lines so far: the frames asked for
  double startTime = 0.0;  // clock reading at the end of start-up (or reset), milliseconds

  // Paused, idle calls take no step; the time paused does not count as wall time.
  bool paused = false;
  double pausedAt = 0.0;  // clock reading when paused, milliseconds

  // A figure held by the user, and the pointer in the scene that pulls it.
  bool holding = false;
  HeldPoint held;

  std::unique_ptr<SteppingPool> pool;  // made by initialiseFigures

  // The figure that the instruments show: the last one taken hold of, figure 0 at start.
  int64_t selected = 0;

  // Figures stopped since start-up because a step would have left their state not finite
  // (grid.stopped says which), each said once on standard error.
  int64_t stoppedFigures = 0;
  // Wall-clock microseconds spent stepping the figures, summed over the steps: the cost of a
  // step that the instruments show.
  int64_t steppingMicros = 0;
};

// The line that says that figure f, the first of count figures, stopped at step: which, where,
// and what would keep it.
std::string stoppedFigureLine(const Simulation& sim, int64_t f, int64_t count, int64_t step);

// A clock reading in whole milliseconds, as SCR counts wall time.
double millisOf(Clock clock);

// Start-up of the figures: the sine table built, every figure at its model's initial angles
// and velocities (the built-in figure's: angles (-1.57, 0, ..., 0) at rest), figure f's first
// joint spread f radians further, the velocities turned into momenta, and the stepping threads
// started: as many as asked for, but no more than there are batches of lanes.
void initialiseFigures(Simulation& sim);

// One idle call's step: steps every figure with its own grid place, the keys' flags and the
// held figure's pull, and advances the simulated clock. On every stepsPerRedraw-th step writes
// "SCR=" and the ratio of simulated to wall-clock time to report and returns true: a redraw is
// due.
bool idleStep(Simulation& sim, std::ostream& report, Clock clock);

// Left and Right set the horizontal direction, Up clears both flags, Down sets vertical mode 1
// and clears the direction; other keys change nothing.
void applyKey(ForcingFlags& forcing, Key key);

// One step fewer per redraw, never below 1; one step more, up to the largest int32.
void slowerRedraw(Simulation& sim);
void fasterRedraw(Simulation& sim);

// Every figure back at its start-up state.
void putFiguresAtStartUp(Simulation& sim);

// Whether an input acts on the simulation now (whyInputDoesNothing, app/input.h).
bool inputActs(const Simulation& sim, const Input& input);

// What an input does to the simulation, where it acts (whyInputDoesNothing, app/input.h): a
// step is taken as an idle call's, reporting when due, but its time does not count in SCR; a
// reset puts every figure back in its start-up state, the keys' forcing and the steps per redraw
// at theirs, lets go of a held figure and starts SCR's clock afresh. A speed is the pace's
// (app/driver.h) and changes nothing here. Returns whether anything changed.
bool applyInput(Simulation& sim, const Input& input, std::ostream& report, Clock clock);
