/*
 * Names the speeds of kSpeeds and moves between them, and paces steps and frames against a clock
 * in microseconds. Pacer times each step from an anchor, a time and a step count. Re-anchoring
 * after a speed change or after falling behind therefore restarts the schedule rather than
 * catching up. Frames come every kFramePeriod and may wait for a step that is due.
 */
#include "app/pace.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "dynamics/time_step.h"

std::string speedName(double speed) {
  // A speed at or below 0 is unpaced, named "fast".
  if (speed <= 0.0) return "fast";
  char text[16];
  std::snprintf(text, sizeof text, "%g", speed);
  return text;
}

bool speedOfName(const std::string& name, double& speed) {
  for (const double s : kSpeeds) {
    if (name == speedName(s)) {
      speed = s;
      return true;
    }
  }
  return false;
}

std::string speedNames() {
  std::string list;
  for (int i = 0; i < kSpeedCount; ++i) {
    list += (i == 0 ? "" : i + 1 == kSpeedCount ? " or " : ", ") + speedName(kSpeeds[i]);
  }
  return list;
}

double fasterSpeed(double speed) {
  // The result is the entry before speed's in kSpeeds. The first entry, or a speed not in the
  // table, gives kSpeeds[0].
  for (int i = kSpeedCount - 1; i > 0; --i) {
    if (kSpeeds[i] == speed) return kSpeeds[i - 1];
  }
  return kSpeeds[0];
}

double slowerSpeed(double speed) {
  for (int i = 0; i + 1 < kSpeedCount; ++i) {
    if (kSpeeds[i] == speed) return kSpeeds[i + 1];
  }
  return kSpeeds[kSpeedCount - 1];
}

void Pacer::anchor(int64_t now, int64_t steps) {
  anchorTime_ = now;
  anchorSteps_ = steps;
  nextFrame_ = now;
  idleEnded_ = -1;
  heldUp_ = 0;
}

void Pacer::setSpeed(double speed, int64_t now, int64_t steps) {
  speed_ = speed;
  anchor(now, steps);
}

int64_t Pacer::nextDue(int64_t steps) const {
  if (!paced()) return anchorTime_;
  const double period = kPhysicsPerStep * 1e6 / speed_;  // microseconds a step
  // Step steps+1 is counted from the anchor: with a 1000 µs period, anchorSteps_ 10 and steps 12,
  // it is due at anchorTime_ + 3000.
  return anchorTime_ + std::llround(static_cast<double>(steps - anchorSteps_ + 1) * period);
}

bool Pacer::stepDue(int64_t now, int64_t steps) {
  if (!paced()) return true;
  if (idleEnded_ >= 0) {
    // The gap since the idle ended, capped at kMostHeldUp, replaces heldUp_ when it is as large,
    // or when the kept one is older than kHeldUpCounts. It widens the lateness allowed below.
    const int64_t gap = std::min(now - idleEnded_, kMostHeldUp);
    if (gap >= heldUp_ || now - heldUpAt_ > kHeldUpCounts) {
      heldUp_ = gap;
      heldUpAt_ = now;
    }
    idleEnded_ = -1;
  }
  const int64_t due = nextDue(steps);
  if (now < due) return false;
  if (now - due > kMostBehind + heldUp_) {
    // Fallen behind: the next step due now, the ones after it by the speed from here.
    anchorTime_ = now - std::llround(kPhysicsPerStep * 1e6 / speed_);
    anchorSteps_ = steps;
  }
  return true;
}

bool Pacer::frameDue(int64_t now, bool stepWaiting) {
  // While a step waits, the frame yields until it is kMostFrameLate plus heldUp_ late.
  if (now < nextFrame_ || (stepWaiting && now - nextFrame_ < kMostFrameLate + heldUp_))
    return false;
  // Taking now when it is later drops missed frames instead of showing them in a burst.
  nextFrame_ = std::max(nextFrame_ + kFramePeriod, now);
  return true;
}
