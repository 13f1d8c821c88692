// The pace of the simulation against the wall clock: as fast as it goes, or in real time and
// slower. At speed s, step k after the anchor is due at anchor + k kTimeStep / s: taken when due,
// never ahead, so simulated time (SCR's, one kTimeStep a step) follows the wall clock times s.
// A machine that falls behind steps as fast as it can, and the clock is anchored afresh rather
// than caught up in a burst.
#pragma once

#include <cstdint>
#include <string>

// The speeds there are, from the fastest: 0 stands for as fast as it goes.
inline constexpr double kSpeeds[] = {0.0, 1.0, 0.5, 0.25, 0.1};
inline constexpr int kSpeedCount = sizeof kSpeeds / sizeof kSpeeds[0];

// A speed's name as --speed, ?speed= and sessions write it ("fast", "1", "0.5" ...), and the
// speed of a name; false for a name of none.
std::string speedName(double speed);
bool speedOfName(const std::string& name, double& speed);

// The next speed up or down the list (the same at either end).
double fasterSpeed(double speed);
double slowerSpeed(double speed);

// A time source in microseconds, which the tests replace with one of their own.
using MicrosClock = int64_t (*)();
int64_t clockMicros();

class Pacer {
 public:
  // Behind by more than this, the clock is anchored afresh: about three frames.
  static constexpr int64_t kMostBehind = 50'000;

  double speed() const { return speed_; }
  bool paced() const { return speed_ > 0.0; }

  // Anchors the clock at now, steps having been taken so far: at the start, on resume, reset,
  // a change of speed, the page shown again.
  void anchor(int64_t now, int64_t steps);
  void setSpeed(double speed, int64_t now, int64_t steps);

  // When the next step after steps is due (microseconds of the clock); any time when not paced.
  int64_t nextDue(int64_t steps) const;

  // Whether the next step after steps is due at now. Where it is late by more than kMostBehind
  // (and than grace: the time that drawing the last frame took from the steps, which they may
  // make up), the clock is anchored afresh first, at now: the step is due at once, and those
  // after it by the speed again (no burst to catch up).
  bool stepDue(int64_t now, int64_t steps, int64_t grace = 0);

 private:
  double speed_ = 0.0;
  int64_t anchorTime_ = 0;
  int64_t anchorSteps_ = 0;
};
