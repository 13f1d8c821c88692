// Pulls on a held figure through the program's own stepping, as a user makes them: however far
// the pointer, held still or jerked about, the figure stays finite and its momenta bounded.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <sstream>
#include <vector>

#include "app/input.h"
#include "app/simulation.h"
#include "model/drawn_figure.h"

namespace {

struct PointerAt {
  int64_t step;  // moved there just before step + 1 (after `step` steps)
  double x, y;
};

// A pull: the grab taken after `grabbedAt` steps with the pointer at pointer[0], the pointer
// moved as listed, let go after `releasedAt` steps, and `steps` steps in all.
struct Pull {
  Grab grab;
  std::vector<PointerAt> pointer;
  int64_t grabbedAt = 0;
  int64_t releasedAt = 0;
  int64_t steps = 0;
};

// The one place where these tests meet the shell: the simulation put back to its start-up
// state, the pull made through its inputs and idle steps. The state at the end is in sim.grid.
void runPull(Simulation& sim, const Pull& pull) {
  std::ostringstream report;
  const Clock clock = [] { return int64_t{0}; };
  Input reset;
  reset.kind = Input::Kind::kReset;
  applyInput(sim, reset, report, clock);
  size_t next = 0;
  for (int64_t step = 0; step < pull.steps; ++step) {
    if (step == pull.grabbedAt) {
      Input grab;
      grab.kind = Input::Kind::kGrab;
      grab.grab = pull.grab;
      grab.x = pull.pointer[0].x;
      grab.y = pull.pointer[0].y;
      applyInput(sim, grab, report, clock);
      next = 1;
    }
    for (; next < pull.pointer.size() && pull.pointer[next].step == step; ++next) {
      Input move;
      move.kind = Input::Kind::kMove;
      move.x = pull.pointer[next].x;
      move.y = pull.pointer[next].y;
      applyInput(sim, move, report, clock);
    }
    if (step == pull.releasedAt) {
      Input release;
      release.kind = Input::Kind::kRelease;
      applyInput(sim, release, report, clock);
    }
    idleStep(sim, report, clock);
  }
}

std::unique_ptr<Simulation> simulationOf(int32_t side) {
  SteppingOptions options;
  options.side = side;
  options.threads = 1;
  auto sim = std::make_unique<Simulation>(options);
  initialiseFigures(*sim);
  return sim;
}

// Uniform in [lo, hi) from the engine's bits: the same numbers with every standard library.
double uniform(std::mt19937_64& engine, double lo, double hi) {
  return lo + (hi - lo) * (static_cast<double>(engine() >> 11) * 0x1p-53);
}

struct Outcome {
  bool finite = true;
  double largestMomentum = 0.0;
};

Outcome outcomeOf(const FigureGrid& grid) {
  Outcome outcome;
  for (int64_t f = 0; f < grid.count; ++f) {
    for (int k = 0; k < kJointCount; ++k) {
      outcome.finite =
          outcome.finite && std::isfinite(grid.angles[f][k]) && std::isfinite(grid.momenta[f][k]);
      outcome.largestMomentum = std::max(outcome.largestMomentum, std::fabs(grid.momenta[f][k]));
    }
  }
  return outcome;
}

// A random pull on a random body of a random figure of the grid, at a point in or near
// its picture, the pointer 5 to 80 scene units from it: held still, or jerked to another such
// place every few steps.
Pull randomPull(std::mt19937_64& engine, const Simulation& sim, int64_t steps) {
  Pull pull;
  const int32_t side = sim.grid.side;
  pull.grab.figure = static_cast<int64_t>(engine() % static_cast<uint64_t>(sim.grid.count));
  pull.grab.body = static_cast<int32_t>(engine() % kJointCount);
  pull.grab.x = uniform(engine, -1.0, 4.0);
  pull.grab.y = uniform(engine, -1.5, 1.5);
  pull.steps = steps;
  pull.grabbedAt = 0;
  pull.releasedAt = steps;
  const int32_t column = static_cast<int32_t>(pull.grab.figure / side);
  const int32_t row = static_cast<int32_t>(pull.grab.figure % side);
  std::vector<DrawnFrame> frames(static_cast<size_t>(sim.model->count()));
  double pivotX = 0.0, pivotY = 0.0;
  drawnPivot(*sim.model, column, row, side, pivotX, pivotY);
  drawnFrames(*sim.model, sim.grid.angles[pull.grab.figure], pivotX, pivotY, drawScale(*sim.model),
              frames.data());
  double pointX = 0.0, pointY = 0.0;
  frames[pull.grab.body].toScene(pull.grab.x, pull.grab.y, pointX, pointY);
  const auto away = [&](int64_t step) {
    const double distance = uniform(engine, 5.0, 80.0), angle = uniform(engine, -3.14, 3.14);
    return PointerAt{step, pointX + distance * std::cos(angle),
                     pointY + distance * std::sin(angle)};
  };
  pull.pointer.push_back(away(0));
  if (engine() % 2 == 0) {
    for (int64_t step = 1; step < steps; step += 1 + static_cast<int64_t>(engine() % 20)) {
      pull.pointer.push_back(away(step));
    }
  }
  return pull;
}

// A blown-up pull runs its momenta past a few hundred within tens of steps, and on to NaN; the
// largest of the pulls below, held or jerked for 300 steps, is about 420 (a figure swung round
// its pivot). Blown-up pulls used to end NaN in about one of five. One figure, so that the two
// thousand pulls stay quick enough for the emulated platforms too.
constexpr double kMomentumBound = 1000.0;

TEST(HeldPull, NoPullTurnsAFigureToNaN) {
  auto sim = simulationOf(1);
  std::mt19937_64 engine(35);
  int failures = 0;
  // Fewer under an emulator (qemu-user for ARM64), where each step costs a hundred times more.
  const int pulls = std::getenv("FIGURES_EMULATED") != nullptr ? 400 : 2000;
  for (int n = 0; n < pulls; ++n) {
    const Pull pull = randomPull(engine, *sim, 300);
    runPull(*sim, pull);
    const Outcome outcome = outcomeOf(sim->grid);
    if (!outcome.finite || outcome.largestMomentum > kMomentumBound) {
      ADD_FAILURE() << "pull " << n << ": figure " << pull.grab.figure << ", body "
                    << pull.grab.body << " at (" << pull.grab.x << ", " << pull.grab.y << "), "
                    << pull.pointer.size()
                    << " pointer places: " << (outcome.finite ? "momentum " : "not finite ")
                    << outcome.largestMomentum;
      if (++failures == 5) return;
    }
  }
}

// The pull found first: a foot taken at a point near its joint, the pointer far off the grid.
TEST(HeldPull, AFootPulledFarOffTheGridStaysFinite) {
  auto sim = simulationOf(10);
  Pull pull;
  pull.grab = Grab{0, kRightFoot, 0.27, 0.0};
  pull.pointer = {{10, 360.0, 405.0}};
  pull.grabbedAt = 10;
  pull.releasedAt = 400;
  pull.steps = 500;
  runPull(*sim, pull);
  const Outcome outcome = outcomeOf(sim->grid);
  EXPECT_TRUE(outcome.finite);
  EXPECT_LE(outcome.largestMomentum, kMomentumBound);
}

}  // namespace
