#include "app/simulation.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include "dynamics/momenta.h"
#include "dynamics/time_step.h"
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

void initialiseFigures(Simulation& sim) {
  FigureGrid& grid = sim.grid;
  for (int64_t f = 0; f < grid.count; ++f) {
    for (int k = 0; k < kJointCount; ++k) grid.initialVelocities[f][k] = 0.0;
  }
  for (int64_t f = 0; f < grid.count; ++f) {
    for (int k = 0; k < kJointCount; ++k) grid.angles[f][k] = 0.0;
    grid.angles[f][0] = -1.57;
  }
  buildModel(sim.model);
  const auto workspace = std::make_unique<Workspace>();
  for (int64_t f = 0; f < grid.count; ++f) {
    computeMomenta(sim.model, *workspace, grid.momenta[f], grid.angles[f],
                   grid.initialVelocities[f]);
  }
  const int lanes = sim.options.lanes == 0 ? defaultLanes() : sim.options.lanes;
  const int cpus = allowedCpus();
  const int64_t batches = (grid.count + lanes - 1) / lanes;
  const int64_t threads =
      std::min<int64_t>(sim.options.threads > 0 ? sim.options.threads : cpus, batches);
  sim.pool = std::make_unique<SteppingPool>(lanes, static_cast<int>(threads),
                                            chooseKernel(sim.model, sim.options.kernel), cpus);
}

bool idleStep(Simulation& sim, std::ostream& report, MillisClock clock) {
  const ForcingFlags forcing = sim.forcing;
  FigureGrid& grid = sim.grid;
  const FigureBlock figures = {grid.momenta.data(), grid.angles.data(), grid.count, grid.side};
  sim.pool->step(sim.model, figures, forcing.verticalMode, forcing.horizontalDirection);
  sim.simulatedTime = sim.simulatedTime + kTimeStep;
  sim.idleCount = sim.idleCount + 1;
  if (sim.idleCount % sim.stepsPerRedraw != 0) return false;

  const double now = static_cast<double>(clock());
  const double ratio = sim.simulatedTime / (now - sim.startTime) * 1000.0;
  report << "SCR=" << ratio << '\n';
  report.flush();
  return true;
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

void pressKey(Simulation& sim, ScriptedKey key) {
  switch (key) {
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
  }
}

size_t pressKeysDue(Simulation& sim, const std::vector<KeyPress>& presses, size_t next,
                    int64_t step) {
  while (next < presses.size() && presses[next].step == step) pressKey(sim, presses[next++].key);
  return next;
}
