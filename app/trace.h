// The series that show the physics as it runs, measured from the state off the stepping path:
// the selected figure's energies, and how far neighbouring figures have parted. The runner
// writes them per step (--trace), the instruments plot them.
#pragma once

#include <cstdint>
#include <string>

#include "app/simulation.h"
#include "dynamics/energy.h"

// The distance in state space (angles and momenta together) between figure f and f + 1, for
// every f of the grid but the last: their geometric mean, whose logarithm grows at the rate of
// the largest Lyapunov exponent while they part; 0 where no two figures differ.
double neighbourDistance(const FigureGrid& grid);

// The trace's columns, and one row: the step, the physics' time (s), the selected figure's
// kinetic, potential and total energy (J), and the neighbours' distance.
constexpr const char* kTraceHeader = "step,time,kinetic,potential,total,neighbour_distance\n";

class TraceMeter {
 public:
  explicit TraceMeter(const Model& model) : energy_(model) {}

  // The selected figure's energies now.
  Energies energies(const Simulation& sim);

  // One row of the trace, with its line's end.
  std::string row(const Simulation& sim);

 private:
  EnergyMeter energy_;
};
