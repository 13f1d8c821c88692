#include "app/simulation.h"

#include <algorithm>
#include <iostream>
#include <limits>
#include <string>

#include "dynamics/time_step.h"
#include "model/humanoid.h"
#include "numerics/sine_table.h"
#include "stepping/cpu_budget.h"

namespace {

// The steps of every figure, and the count that paces the reports.
void stepFigures(Simulation& sim) {
  FigureGrid& grid = sim.grid;
  const FigureBlock figures = {grid.momenta.data(), grid.angles.data(), grid.count, grid.side,
                               grid.stopped.data()};
  const int64_t before = clockMicros();
  sim.pool->step(figures, sim.flags, sim.holding ? &sim.held : nullptr);
  sim.steppingMicros = sim.steppingMicros + (clockMicros() - before);
  sim.idleCount = sim.idleCount + 1;
  // Figures newly stopped are said once, in one line a step: the same line at every lane width
  // and thread count.
  int64_t first = -1, count = 0;
  for (auto at = std::find(grid.stopped.begin(), grid.stopped.end(), 1); at != grid.stopped.end();
       at = std::find(at + 1, grid.stopped.end(), 1)) {
    *at = 2;
    if (first < 0) first = at - grid.stopped.begin();
    ++count;
  }
  if (count > 0) {
    sim.stoppedFigures = sim.stoppedFigures + count;
    std::cerr << stoppedFigureLine(sim, first, count, sim.idleCount) << '\n';
  }
}

// On every stepsPerRedraw-th step: "SCR=" and the ratio of simulated to wall-clock time, the
// time paused left out. True: a redraw is due.
bool reportWhenDue(Simulation& sim, std::ostream& report, Clock clock) {
  if (sim.idleCount % sim.stepsPerRedraw != 0) return false;
  const double now = sim.paused ? sim.pausedAt : millisOf(clock);
  const double ratio = sim.simulatedTime / (now - sim.startTime) * 1000.0;
  report << "SCR=" << ratio << '\n';
  report.flush();
  ++sim.reports;
  return true;
}

}  // namespace

std::string stoppedFigureLine(const Simulation& sim, int64_t f, int64_t count, int64_t step) {
  const char* remedy = sim.model->scheme == Scheme::kFourthOrder
                           ? "more damping, more substeps (<figures:stepping substeps=...>) or a "
                             "softer spring would keep such a figure"
                           : "more damping or a softer spring would keep such a figure";
  return "figures: figure " + std::to_string(f) + " (column " + std::to_string(f / sim.grid.side) +
         ", row " + std::to_string(f % sim.grid.side) + ")" +
         (count > 1 ? " and " + std::to_string(count - 1) + " other figure(s)" : std::string()) +
         " stopped at step " + std::to_string(step) +
         (count > 1
              ? ": their states would no longer be finite, and they stay where they were last "
                "finite; "
              : ": its state would no longer be finite, and it stays where it was last finite; ") +
         remedy;
}

double millisOf(Clock clock) {
  return static_cast<double>(clock() / 1000);
}

bool inputActs(const Simulation& sim, const Input& input) {
  return whyInputDoesNothing(InputState{sim.paused, sim.holding}, input.kind) == nullptr;
}

std::shared_ptr<const Model> steppedModel(const SteppingOptions& options) {
  if (options.fileModel) return options.fileModel;
  static const std::shared_ptr<const Model> figure = std::make_shared<const Model>(humanoidModel());
  return figure;
}

void putFiguresAtStartUp(Simulation& sim) {
  putAtStartUp(sim.grid, *sim.model, sim.options.spread);
}

namespace {

// The stepping threads for the simulation's model now: as many as asked for, but no more than
// there are batches of lanes.
void startPool(Simulation& sim) {
  // The old threads end first: never two pools' threads at once (a page has a fixed number).
  sim.pool.reset();
  const int lanes = sim.options.lanes == 0 ? defaultLanes() : sim.options.lanes;
  const int cpus = allowedCpus();
  const int64_t batches = (sim.grid.count + lanes - 1) / lanes;
  const int64_t threads =
      std::min<int64_t>(sim.options.threads > 0 ? sim.options.threads : cpus, batches);
  sim.pool = std::make_unique<SteppingPool>(lanes, static_cast<int>(threads), sim.options.kernel,
                                            cpus, *sim.model);
}

// The model with the settings' scales: gravity, every joint's damping (a grid place's too, the
// built-in figure's torso's), the keys' torque. The base model itself where every
// scale is 1, so that its derived kernel still runs; the threads start again on the new model.
void applySettings(Simulation& sim) {
  sim.pool.reset();  // it steps the model about to be replaced
  if (sim.gravityScale == 1.0 && sim.dampingScale == 1.0 && sim.keyTorqueScale == 1.0) {
    sim.model = sim.baseModel;
  } else {
    auto scaled = std::make_shared<Model>(*sim.baseModel);
    for (int i = 0; i < 6; ++i) scaled->gravity[i] = sim.baseModel->gravity[i] * sim.gravityScale;
    for (Body& body : scaled->bodies) body.damping = body.damping * sim.dampingScale;
    scaled->gridDampingScale = sim.baseModel->gridDampingScale * sim.dampingScale;
    scaled->keyTorque = sim.baseModel->keyTorque * sim.keyTorqueScale;
    sim.model = std::move(scaled);
  }
  startPool(sim);
}

}  // namespace

void initialiseFigures(Simulation& sim) {
  buildSineTable(kSineTableSize);
  putFiguresAtStartUp(sim);
  startPool(sim);
}

bool idleStep(Simulation& sim, std::ostream& report, Clock clock) {
  stepFigures(sim);
  sim.simulatedTime = sim.simulatedTime + kTimeStep;
  return reportWhenDue(sim, report, clock);
}

void applyKey(ForcingFlags& forcing, Key key) {
  switch (key) {
    case Key::kLeft:
      forcing.horizontalDirection = -1;
      break;
    case Key::kUp:
      forcing.verticalMode = 0;
      forcing.horizontalDirection = 0;
      break;
    case Key::kRight:
      forcing.horizontalDirection = 1;
      break;
    case Key::kDown:
      forcing.verticalMode = 1;
      forcing.horizontalDirection = 0;
      break;
    default:
      break;
  }
}

void slowerRedraw(Simulation& sim) {
  sim.stepsPerRedraw = sim.stepsPerRedraw - 1 < 1 ? 1 : sim.stepsPerRedraw - 1;
}

void fasterRedraw(Simulation& sim) {
  if (sim.stepsPerRedraw < std::numeric_limits<int32_t>::max()) ++sim.stepsPerRedraw;
}

bool applyInput(Simulation& sim, const Input& input, std::ostream& report, Clock clock) {
  using Kind = Input::Kind;
  if (input.kind == Kind::kSpeed || !inputActs(sim, input)) return false;
  // Paused and holding follow the one rule that sessions are read by (app/input.h).
  InputState state{sim.paused, sim.holding};
  follow(state, input);
  sim.paused = state.paused;
  sim.holding = state.holding;
  switch (input.kind) {
    case Kind::kKey:
      if (input.key == Key::kSlower) {
        slowerRedraw(sim);
      } else if (input.key == Key::kFaster) {
        fasterRedraw(sim);
      } else {
        applyKey(sim.flags, input.key);
      }
      break;
    case Kind::kPause:
      sim.pausedAt = millisOf(clock);
      break;
    case Kind::kResume:
      sim.startTime = sim.startTime + (millisOf(clock) - sim.pausedAt);
      break;
    case Kind::kStep:
      stepFigures(sim);
      reportWhenDue(sim, report, clock);
      break;
    case Kind::kReset:
      if (sim.model != sim.baseModel) {
        sim.gravityScale = sim.dampingScale = sim.keyTorqueScale = 1.0;
        applySettings(sim);
      }
      putFiguresAtStartUp(sim);
      sim.flags = ForcingFlags{};
      sim.stepsPerRedraw = kStepsPerRedraw;
      sim.simulatedTime = 0.0;
      sim.startTime = millisOf(clock);
      sim.pausedAt = sim.startTime;
      break;
    case Kind::kGrab:
      sim.held = {input.grab, input.x, input.y};
      sim.selected = input.grab.figure;
      break;
    case Kind::kMove:
      sim.held.targetX = input.x;
      sim.held.targetY = input.y;
      break;
    case Kind::kRelease:
      break;
    case Kind::kSpeed:
      break;
    case Kind::kGravity:
      sim.gravityScale = input.value;
      applySettings(sim);
      break;
    case Kind::kDamping:
      sim.dampingScale = input.value;
      applySettings(sim);
      break;
    case Kind::kKeyTorque:
      sim.keyTorqueScale = input.value;
      applySettings(sim);
      break;
    case Kind::kJoint:
      // At rest there: the joint's angle set, its momentum zero.
      if (input.grab.figure >= 0 && input.grab.figure < sim.grid.count && input.grab.body >= 0 &&
          input.grab.body < sim.grid.bodies) {
        sim.grid.angles[input.grab.figure][input.grab.body] = input.value;
        sim.grid.momenta[input.grab.figure][input.grab.body] = 0.0;
        sim.selected = input.grab.figure;
      }
      break;
  }
  return true;
}
