#include "app/simulation.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include "app/session.h"
#include "dynamics/momenta.h"
#include "dynamics/time_step.h"
#include "model/drawn_figure.h"
#include "model/workspace.h"
#include "stepping/cpu_budget.h"

namespace {

// Taken during static initialisation, before main.
const std::chrono::steady_clock::time_point processStart = std::chrono::steady_clock::now();

}  // namespace

int64_t clockMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               processStart)
      .count();
}

namespace {

// Every figure at angles (-1.57, 0, ..., 0) with zero joint velocities turned into momenta.
void startUpState(Simulation& sim) {
  FigureGrid& grid = sim.grid;
  for (int64_t f = 0; f < grid.count; ++f) {
    for (int k = 0; k < kJointCount; ++k) grid.initialVelocities[f][k] = 0.0;
  }
  for (int64_t f = 0; f < grid.count; ++f) {
    for (int k = 0; k < kJointCount; ++k) grid.angles[f][k] = 0.0;
    grid.angles[f][0] = -1.57;
  }
  for (int64_t f = 0; f < grid.count; ++f) {
    computeMomenta(sim.model, *sim.workspace, grid.momenta[f], grid.angles[f],
                   grid.initialVelocities[f]);
  }
}

// The steps of every figure, and the count that paces the reports.
void stepFigures(Simulation& sim) {
  FigureGrid& grid = sim.grid;
  const FigureBlock figures = {grid.momenta.data(), grid.angles.data(), grid.count, grid.side};
  sim.pool->step(sim.model, figures, stepForcing(sim));
  sim.idleCount = sim.idleCount + 1;
}

// On every stepsPerRedraw-th step: "SCR=" and the ratio of simulated to wall-clock time, the
// time paused left out. True: a redraw is due.
bool reportWhenDue(Simulation& sim, std::ostream& report, MillisClock clock) {
  if (sim.idleCount % sim.stepsPerRedraw != 0) return false;
  const double now = sim.paused ? sim.pausedAt : static_cast<double>(clock());
  const double ratio = sim.simulatedTime / (now - sim.startTime) * 1000.0;
  report << "SCR=" << ratio << '\n';
  report.flush();
  ++sim.reports;
  return true;
}

void recordStateNow(Simulation& sim) {
  if (sim.session != nullptr) recordState(*sim.session, sim.idleCount, stateHash(sim.grid));
}

}  // namespace

void initialiseFigures(Simulation& sim) {
  buildModel(sim.model);
  sim.workspace = std::make_unique<Workspace>();
  // Two lanes, which every processor runs and which divide (eight would decline for the zeros
  // of the Jacobian's rows, which their quotients from reciprocals cannot show exact).
  sim.pullStepper = makeFigureStepper(2, chooseKernel(sim.model, Kernel::kSpecialised));
  startUpState(sim);
  const int lanes = sim.options.lanes == 0 ? defaultLanes() : sim.options.lanes;
  const int cpus = allowedCpus();
  const int64_t batches = (sim.grid.count + lanes - 1) / lanes;
  const int64_t threads =
      std::min<int64_t>(sim.options.threads > 0 ? sim.options.threads : cpus, batches);
  sim.pool = std::make_unique<SteppingPool>(lanes, static_cast<int>(threads),
                                            chooseKernel(sim.model, sim.options.kernel), cpus);
}

StepForcing stepForcing(Simulation& sim) {
  StepForcing forcing{sim.forcing, {}};
  if (!sim.holding) return forcing;
  const int64_t f = sim.grab.figure;
  const int32_t column = static_cast<int32_t>(f / sim.grid.side);
  const int32_t row = static_cast<int32_t>(f % sim.grid.side);
  const double* q = sim.grid.angles[f];
  const DrawnChain chain =
      drawnChain(q, sim.grab, figureColumnX(column, sim.grid.side), figureRowY(row, sim.grid.side));
  const PullJacobian jacobian = pullJacobian(chain);
  // M^-1 jx and M^-1 jy as the joint velocities of one evaluation of two lanes, lane-major: the
  // bits of pullOf's two velocity recursions, several times faster.
  double pIn[2 * kJointCount], qIn[2 * kJointCount], zero[2 * kJointCount] = {};
  double pdot[2 * kJointCount], qdot[2 * kJointCount];
  for (int k = 0; k < kJointCount; ++k) {
    pIn[2 * k] = jacobian.x[k];
    pIn[2 * k + 1] = jacobian.y[k];
    qIn[2 * k] = qIn[2 * k + 1] = q[k];
  }
  sim.pullStepper->evaluate(sim.model, pIn, qIn, zero, zero, pdot, qdot);
  double mx[kJointCount], my[kJointCount];
  for (int k = 0; k < kJointCount; ++k) {
    mx[k] = qdot[2 * k];
    my[k] = qdot[2 * k + 1];
  }
  forcing.held = pullForce(sim.model, f, chain, jacobian, mx, my, sim.grid.momenta[f], sim.pointerX,
                           sim.pointerY);
  return forcing;
}

bool idleStep(Simulation& sim, std::ostream& report, MillisClock clock) {
  stepFigures(sim);
  sim.simulatedTime = sim.simulatedTime + kTimeStep;
  return reportWhenDue(sim, report, clock);
}
void applySpecialKey(ForcingFlags& forcing, int key) {
  switch (key) {
    case kKeyLeft:
      forcing.horizontalDirection = -1;
      break;
    case kKeyUp:
      forcing.verticalMode = 0;
      forcing.horizontalDirection = 0;
      break;
    case kKeyRight:
      forcing.horizontalDirection = 1;
      break;
    case kKeyDown:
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

Input inputOfKey(const Simulation& sim, ScriptedKey key) {
  Input input;
  input.key = key;
  switch (key) {
    case ScriptedKey::kPause:
      input.kind = sim.paused ? Input::Kind::kResume : Input::Kind::kPause;
      break;
    case ScriptedKey::kStep:
      input.kind = Input::Kind::kStep;
      break;
    case ScriptedKey::kReset:
      input.kind = Input::Kind::kReset;
      break;
    default:
      input.kind = Input::Kind::kKey;
      break;
  }
  return input;
}

bool applyInput(Simulation& sim, const Input& input, std::ostream& report, MillisClock clock) {
  using Kind = Input::Kind;
  if ((input.kind == Kind::kPause && sim.paused) || (input.kind == Kind::kResume && !sim.paused) ||
      (input.kind == Kind::kSpeed && input.speed == sim.speed) ||
      ((input.kind == Kind::kMove || input.kind == Kind::kRelease) && !sim.holding)) {
    return false;
  }
  if (sim.session != nullptr) recordInput(*sim.session, sim.idleCount, input);
  switch (input.kind) {
    case Kind::kKey:
      switch (input.key) {
        case ScriptedKey::kLeft:
          applySpecialKey(sim.forcing, kKeyLeft);
          break;
        case ScriptedKey::kRight:
          applySpecialKey(sim.forcing, kKeyRight);
          break;
        case ScriptedKey::kUp:
          applySpecialKey(sim.forcing, kKeyUp);
          break;
        case ScriptedKey::kDown:
          applySpecialKey(sim.forcing, kKeyDown);
          break;
        case ScriptedKey::kSlower:
          slowerRedraw(sim);
          break;
        case ScriptedKey::kFaster:
          fasterRedraw(sim);
          break;
        default:
          break;
      }
      break;
    case Kind::kPause:
      sim.paused = true;
      sim.pausedAt = static_cast<double>(clock());
      recordStateNow(sim);
      break;
    case Kind::kResume:
      sim.paused = false;
      sim.startTime = sim.startTime + (static_cast<double>(clock()) - sim.pausedAt);
      break;
    case Kind::kStep:
      stepFigures(sim);
      reportWhenDue(sim, report, clock);
      recordStateNow(sim);
      break;
    case Kind::kReset:
      startUpState(sim);
      sim.forcing = ForcingFlags{};
      sim.stepsPerRedraw = 3;
      sim.holding = false;
      sim.simulatedTime = 0.0;
      sim.startTime = static_cast<double>(clock());
      sim.pausedAt = sim.startTime;
      recordStateNow(sim);
      break;
    case Kind::kGrab:
      sim.holding = true;
      sim.grab = input.grab;
      sim.pointerX = input.x;
      sim.pointerY = input.y;
      break;
    case Kind::kMove:
      sim.pointerX = input.x;
      sim.pointerY = input.y;
      break;
    case Kind::kRelease:
      sim.holding = false;
      break;
    case Kind::kSpeed:
      sim.speed = input.speed;
      break;
  }
  return true;
}

size_t pressKeysDue(Simulation& sim, const std::vector<KeyPress>& presses, size_t next,
                    int64_t step, std::ostream& report, MillisClock clock) {
  while (next < presses.size() && presses[next].step <= step) {
    const ScriptedKey key = presses[next++].key;
    applyInput(sim, inputOfKey(sim, key), report, clock);
    if (key == ScriptedKey::kStep) break;
  }
  return next;
}

void startSession(Simulation& sim, Session& session) {
  session.side = sim.grid.side;
  session.table = sineTableName();
  session.lines.clear();
  sim.session = &session;
  recordStateNow(sim);
}

void endSession(Simulation& sim) {
  recordStateNow(sim);
  sim.session = nullptr;
}

bool replayDue(Simulation& sim, const Session& session, size_t& next, std::ostream& report,
               MillisClock clock, std::string& error) {
  while (next < session.lines.size() && session.lines[next].step == sim.idleCount) {
    const SessionLine& line = session.lines[next++];
    if (!line.isState) {
      applyInput(sim, line.input, report, clock);
      if (line.input.kind == Input::Kind::kStep) break;
      continue;
    }
    const uint64_t hash = stateHash(sim.grid);
    if (hash != line.hash) {
      error = "line " + std::to_string(line.lineNumber) + ": state " + std::to_string(line.step) +
              " is " + hexHash(line.hash) + " in the session but " + hexHash(hash) + " here";
      return false;
    }
  }
  return true;
}
