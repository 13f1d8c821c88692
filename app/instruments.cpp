/*
 * Keeps the instruments' readings in fixed rings and fills them once a sample from the simulation.
 * Series::add writes at next_ and wraps it, so once a ring is full its oldest value sits at next_,
 * which offset() hands to at(). sample empties every series when the simulated clock goes back. It
 * then adds the time, the energies, the rate and the step cost measured against the previous
 * sample, and the log of the neighbours' distance. slopeOf fits a line through the newest samples
 * that two series share.
 */
#include "app/instruments.h"

#include <algorithm>
#include <cmath>

#include "dynamics/time_step.h"

void Series::add(double value) {
  values_[static_cast<size_t>(next_)] = value;
  // With capacity 600, after 600 adds next_ is back at 0 and count_ stays 600, so the 601st value
  // overwrites the oldest.
  next_ = (next_ + 1) % capacity();
  if (count_ < capacity()) ++count_;
}

double Series::at(int i) const {
  return values_[static_cast<size_t>((offset() + i) % capacity())];
}

double slopeOf(const Series& x, const Series& y) {
  // Both series are aligned on their newest n samples, so a longer series' older values are left
  // out of the fit.
  const int n = std::min(x.size(), y.size());
  if (n < 2) return 0.0;
  double mx = 0.0, my = 0.0;
  for (int i = 0; i < n; ++i) {
    mx = mx + x.at(x.size() - n + i);
    my = my + y.at(y.size() - n + i);
  }
  mx = mx / n;
  my = my / n;
  double sxy = 0.0, sxx = 0.0;
  for (int i = 0; i < n; ++i) {
    const double dx = x.at(x.size() - n + i) - mx, dy = y.at(y.size() - n + i) - my;
    sxy = sxy + dx * dy;
    sxx = sxx + dx * dx;
  }
  return sxx > 0.0 ? sxy / sxx : 0.0;
}

Instruments::Instruments(const Model& model) : meter_(model) {}

void Instruments::sample(const Simulation& sim, double wallSeconds) {
  // A reset puts the simulated clock back to 0.
  if (sim.simulatedTime < lastSimulated_) {
    for (Series* s :
         {&time, &kinetic, &potential, &total, &rate, &stepCost, &logDistance, &distanceTime})
      s->clear();
  }
  const double now = static_cast<double>(sim.idleCount) * kPhysicsPerStep;
  const Energies e = meter_.energies(sim);
  // A rate needs a previous sample (lastStep_ is -1 until the first) and a wall clock that moved
  // on, so the division never has a zero gap.
  if (lastStep_ >= 0 && wallSeconds > lastWall_) {
    rate.add(static_cast<double>(sim.idleCount - lastStep_) * kPhysicsPerStep /
             (wallSeconds - lastWall_));
  }
  if (lastStep_ >= 0 && sim.idleCount > lastStep_) {
    stepCost.add(static_cast<double>(sim.steppingMicros - lastSteppingMicros_) /
                 static_cast<double>(sim.idleCount - lastStep_));
  }
  time.add(now);
  kinetic.add(e.kinetic);
  potential.add(e.potential);
  total.add(e.total());
  const double d = neighbourDistance(sim.grid);
  // The log needs a positive distance, and a sample at an equal time to the last is skipped.
  if (d > 0.0 && (distanceTime.size() == 0 || now > distanceTime.last())) {
    logDistance.add(std::log(d));
    distanceTime.add(now);
  }
  lastStep_ = sim.idleCount;
  lastSteppingMicros_ = sim.steppingMicros;
  lastWall_ = wallSeconds;
  lastSimulated_ = sim.simulatedTime;
}
