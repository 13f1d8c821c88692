// What the instruments show, sampled from the state off the stepping path once a frame, only
// while they are shown: the selected figure's kinetic, potential and total energy, the rate of
// physics' time against the wall clock, and the neighbours' distance in state space (its
// logarithm, whose slope against physics' time estimates the largest Lyapunov exponent), each
// over the last samples in rings allocated once.
#pragma once

#include <cstdint>
#include <vector>

#include "app/trace.h"

// The last `capacity` values of a series, oldest first through at().
class Series {
 public:
  explicit Series(int capacity) : values_(static_cast<size_t>(capacity), 0.0) {}
  void add(double value);
  void clear() { count_ = 0, next_ = 0; }
  int size() const { return count_; }
  double at(int i) const;  // 0: the oldest kept
  double last() const { return at(count_ - 1); }
  const double* ring() const { return values_.data(); }
  int offset() const { return count_ < capacity() ? 0 : next_; }  // of the oldest in ring()
  int capacity() const { return static_cast<int>(values_.size()); }

 private:
  std::vector<double> values_;
  int count_ = 0, next_ = 0;
};

// The least-squares slope of y against x over the series' common samples; 0 with fewer than 2.
double slopeOf(const Series& x, const Series& y);

class Instruments {
 public:
  // Samples kept: ten seconds at sixty frames a second.
  static constexpr int kSamples = 600;

  explicit Instruments(const Model& model);

  // One sample of the simulation now; wallSeconds, the wall clock's, for the rate of physics.
  // A reset (the simulated clock went back) starts the series again.
  void sample(const Simulation& sim, double wallSeconds);

  Series time{kSamples};  // physics' time of each sample, s
  Series kinetic{kSamples}, potential{kSamples}, total{kSamples};
  Series rate{kSamples};          // physics' seconds a wall-clock second since the last sample
  Series stepCost{kSamples};      // wall-clock microseconds a step, over the steps since then
  Series logDistance{kSamples};   // ln of the neighbours' distance, where they differ
  Series distanceTime{kSamples};  // physics' time of each logDistance sample

  // The slope of logDistance against physics' time: the largest Lyapunov exponent while
  // neighbouring figures part (1/s).
  double lyapunov() const { return slopeOf(distanceTime, logDistance); }

 private:
  TraceMeter meter_;
  int64_t lastStep_ = -1;
  int64_t lastSteppingMicros_ = 0;
  double lastWall_ = 0.0;
  double lastSimulated_ = 0.0;
};
