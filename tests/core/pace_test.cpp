// The pace of the steps against a clock that the tests move by hand.
#include "app/pace.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr int64_t kStart = 5'000'000;  // microseconds

// Steps taken by a loop that looks at the clock every tick microseconds for span microseconds
// and takes each step that is due, each step costing cost microseconds of the clock.
int64_t stepsTaken(Pacer& pacer, int64_t& now, int64_t& steps, int64_t span, int64_t tick,
                   int64_t cost = 0) {
  const int64_t end = now + span, before = steps;
  while (now < end) {
    while (now < end && pacer.stepDue(now, steps)) {
      ++steps;
      now += cost;
    }
    now += tick;
  }
  return steps - before;
}

TEST(Pacer, AStepIsDueWhenItsTimeHasComeNeverAhead) {
  for (const double speed : {1.0, 0.5, 0.25, 0.1}) {
    SCOPED_TRACE(speed);
    const int64_t period = std::llround(10500 / speed);
    Pacer pacer;
    pacer.setSpeed(speed, kStart, 7);
    EXPECT_FALSE(pacer.stepDue(kStart, 7));
    EXPECT_FALSE(pacer.stepDue(kStart + period - 1, 7));
    EXPECT_TRUE(pacer.stepDue(kStart + period, 7));
    EXPECT_FALSE(pacer.stepDue(kStart + period, 8));
    EXPECT_TRUE(pacer.stepDue(kStart + 2 * period, 8));
    EXPECT_EQ(pacer.nextDue(12), kStart + 6 * period);
  }
}

// Over ten seconds of the clock, looked at every millisecond, SCR is the speed.
TEST(Pacer, SimulatedTimeFollowsTheClockTimesTheSpeed) {
  for (const double speed : {1.0, 0.5, 0.25, 0.1}) {
    SCOPED_TRACE(speed);
    Pacer pacer;
    int64_t now = kStart, steps = 0;
    pacer.setSpeed(speed, now, steps);
    const int64_t taken = stepsTaken(pacer, now, steps, 10'000'000, 1000);
    EXPECT_NEAR(taken * 0.0105 / 10.0, speed, 0.0105 / 10.0 + 1e-12);
    // Never ahead: the steps taken never run beyond the clock.
    EXPECT_LE(taken * 0.0105, 10.0 * speed + 1e-9);
  }
}

// Anchored afresh (a resume, a reset, a new speed, the page shown again), the next step comes a
// step's time after the anchor, whatever went before.
TEST(Pacer, AnchoredAfreshTheNextStepComesAStepAfter) {
  Pacer pacer;
  pacer.setSpeed(1.0, kStart, 0);
  pacer.anchor(kStart + 3'000'000, 40);  // three seconds later, after a pause
  EXPECT_FALSE(pacer.stepDue(kStart + 3'010'499, 40));
  EXPECT_TRUE(pacer.stepDue(kStart + 3'010'500, 40));
  pacer.setSpeed(0.5, kStart + 4'000'000, 41);
  EXPECT_EQ(pacer.nextDue(41), kStart + 4'021'000);
}

// A machine that takes 20 ms a step at real time steps as fast as it can (SCR about a half, not
// 1), and once it is quick again it does not catch up in a burst: it goes on at the speed.
TEST(Pacer, FallingBehindStepsAsFastAsItCanAndNeverCatchesUpInABurst) {
  Pacer pacer;
  int64_t now = kStart, steps = 0;
  pacer.setSpeed(1.0, now, steps);
  const int64_t slow = stepsTaken(pacer, now, steps, 2'000'000, 1000, 20'000);
  EXPECT_NEAR(slow, 100, 2);  // 2 s at 20 ms a step
  // Quick again: in the next 10 ms, at most the steps of the 50 ms it may be behind, and then
  // the speed's steps: about 95 in the second.
  const int64_t burst = stepsTaken(pacer, now, steps, 10'000, 1000);
  EXPECT_LE(burst, Pacer::kMostBehind / 10500 + 2);
  const int64_t after = stepsTaken(pacer, now, steps, 1'000'000, 1000);
  EXPECT_NEAR(after, 95, 2);
}

// A frame that took 80 ms from the steps is made up after it, within its grace, at the speed's
// average: a slow drawing costs frames, not simulated time.
TEST(Pacer, TheStepsThatAFrameHeldUpAreMadeUp) {
  Pacer pacer;
  int64_t now = kStart, steps = 0;
  pacer.setSpeed(1.0, now, steps);
  for (int frame = 0; frame < 100; ++frame) {
    now += 80'000;  // drawing
    while (pacer.stepDue(now, steps, 80'000)) {
      ++steps;
      now += 500;  // each step half a millisecond
    }
  }
  const double seconds = static_cast<double>(now - kStart) / 1e6;
  EXPECT_NEAR(steps * 0.0105 / seconds, 1.0, 0.01);
  // Without the grace the same machine would lose most of it.
  Pacer strict;
  now = kStart, steps = 0;
  strict.setSpeed(1.0, now, steps);
  for (int frame = 0; frame < 100; ++frame) {
    now += 80'000;
    while (strict.stepDue(now, steps)) {
      ++steps;
      now += 500;
    }
  }
  EXPECT_LT(steps * 0.0105 / (static_cast<double>(now - kStart) / 1e6), 0.8);
}

TEST(Pacer, AsFastAsItGoesEveryStepIsDue) {
  Pacer pacer;
  pacer.setSpeed(0.0, kStart, 3);
  EXPECT_FALSE(pacer.paced());
  EXPECT_TRUE(pacer.stepDue(kStart, 3));
  EXPECT_TRUE(pacer.stepDue(kStart - 1'000'000, 3));
}

TEST(Speeds, NamesOrderAndNeighbours) {
  const char* names[] = {"fast", "1", "0.5", "0.25", "0.1"};
  for (int i = 0; i < kSpeedCount; ++i) {
    EXPECT_EQ(speedName(kSpeeds[i]), names[i]);
    double speed = -1.0;
    EXPECT_TRUE(speedOfName(names[i], speed));
    EXPECT_EQ(speed, kSpeeds[i]);
  }
  double speed = 0.0;
  for (const char* bad : {"2", "0", "1.0", "", "Fast", "0.50"})
    EXPECT_FALSE(speedOfName(bad, speed)) << bad;
  EXPECT_EQ(fasterSpeed(0.0), 0.0);
  EXPECT_EQ(fasterSpeed(1.0), 0.0);
  EXPECT_EQ(fasterSpeed(0.1), 0.25);
  EXPECT_EQ(slowerSpeed(0.0), 1.0);
  EXPECT_EQ(slowerSpeed(0.25), 0.1);
  EXPECT_EQ(slowerSpeed(0.1), 0.1);
}

}  // namespace
