// The pace of the simulation against the wall clock: as fast as it goes, or in real time and
// slower. At speed s, step k after the anchor is due at anchor + k kPhysicsPerStep / s: taken
// when due, never ahead, so physics' own time (two kTimeStep a step, dynamics/time_step.h)
// follows the wall clock times s, and motion at real time is at its physical speed. SCR, which
// counts one kTimeStep a step, then shows half the speed.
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

// The speeds' names for a message: "fast, 1, 0.5, 0.25 or 0.1".
std::string speedNames();

// The next speed up or down the list (the same at either end).
double fasterSpeed(double speed);
double slowerSpeed(double speed);

class Pacer {
 public:
  // Behind by more than this (and than the hold-up that it may make up), the clock is anchored
  // afresh: about three frames.
  static constexpr int64_t kMostBehind = 50'000;
  // The most of a hold-up (a slow frame, the browser's frames far apart) that the steps make up
  // after it; a longer stall is not made up. A hold-up counts for a second.
  static constexpr int64_t kMostHeldUp = 250'000;
  static constexpr int64_t kHeldUpCounts = 1'000'000;
  // Paced frames: 60 a second from the clock. A frame waits for the steps due before it, but
  // never longer past its time than kMostFrameLate and the longest recent hold-up (about as long
  // as drawing takes): the steps get at least as much time as the frames.
  static constexpr int64_t kFramePeriod = 1'000'000 / 60;
  static constexpr int64_t kMostFrameLate = 100'000;

  double speed() const { return speed_; }
  bool paced() const { return speed_ > 0.0; }

  // Anchors the clock at now, steps having been taken so far: at the start, on resume, reset,
  // a change of speed, the page shown again. The next frame is due at once.
  void anchor(int64_t now, int64_t steps);
  void setSpeed(double speed, int64_t now, int64_t steps);

  // When the next step after steps is due (microseconds of the clock); any time when not paced.
  int64_t nextDue(int64_t steps) const;
  int64_t nextFrame() const { return nextFrame_; }

  // Whether the next step after steps is due at now (an idle call asks once). Where it is late
  // by more than kMostBehind and the longest recent hold-up (the time between the end of one
  // idle call and the start of the next, up to kMostHeldUp), the clock is anchored afresh
  // first, at now: the step is due at once, and those after it by the speed again (no burst to
  // catch up).
  bool stepDue(int64_t now, int64_t steps);

  // Whether a frame is due at now, a step waiting or not; the next one is then a frame period
  // later (or at once, when this one was late).
  bool frameDue(int64_t now, bool stepWaiting);

  // An idle call ended at now.
  void idleEnded(int64_t now) { idleEnded_ = now; }

 private:
  double speed_ = 0.0;
  int64_t anchorTime_ = 0;
  int64_t anchorSteps_ = 0;
  int64_t nextFrame_ = 0;
  int64_t idleEnded_ = -1;  // none since the anchor
  int64_t heldUp_ = 0;
  int64_t heldUpAt_ = 0;
};
