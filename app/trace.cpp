/*
 * Turns the simulation's state into one trace row: the selected figure's energies from its meter,
 * and the geometric mean of the distances between neighbouring figures.
 */
#include "app/trace.h"

#include <cmath>
#include <cstdio>

#include "dynamics/time_step.h"

double neighbourDistance(const FigureGrid& grid) {
  double logSum = 0.0;
  int64_t pairs = 0;
  for (int64_t f = 0; f + 1 < grid.count; ++f) {
    double squares = 0.0;
    for (int k = 0; k < grid.bodies; ++k) {
      const double dq = grid.angles[f + 1][k] - grid.angles[f][k];
      const double dp = grid.momenta[f + 1][k] - grid.momenta[f][k];
      squares = squares + (dq * dq + dp * dp);
    }
    // Identical neighbours are left out, as log 0 is minus infinity; half the log of the squared
    // sum is the log of the distance.
    if (squares > 0.0) {
      logSum = logSum + 0.5 * std::log(squares);
      ++pairs;
    }
  }
  // Distances 1 and 4: logs 0 and 1.386, mean 0.693, exp gives 2.
  return pairs == 0 ? 0.0 : std::exp(logSum / static_cast<double>(pairs));
}

Energies TraceMeter::energies(const Simulation& sim) {
  // A selection outside the grid falls back to figure 0.
  const int64_t f = sim.selected >= 0 && sim.selected < sim.grid.count ? sim.selected : 0;
  return energy_.of(*sim.model, sim.grid.momenta[f], sim.grid.angles[f]);
}

std::string TraceMeter::row(const Simulation& sim) {
  const Energies e = energies(sim);
  char line[256];
  std::snprintf(line, sizeof line, "%lld,%.17g,%.17g,%.17g,%.17g,%.17g\n",
                static_cast<long long>(sim.idleCount),
                static_cast<double>(sim.idleCount) * kPhysicsPerStep, e.kinetic, e.potential,
                e.total(), neighbourDistance(sim.grid));
  return line;
}
