// The pace of the steps against a clock that the tests move by hand.
#include "app/pace.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    const int64_t period = std::llround(21000 / speed);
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

// Over ten seconds of the clock, looked at every millisecond, physics' time (0.021 s a step: the
// weights dt/2 + dt + dt/2 of a step of dt = 0.0105 s) runs at the speed.
TEST(Pacer, PhysicsTimeFollowsTheClockTimesTheSpeed) {
  for (const double speed : {1.0, 0.5, 0.25, 0.1}) {
    SCOPED_TRACE(speed);
    Pacer pacer;
    int64_t now = kStart, steps = 0;
    pacer.setSpeed(speed, now, steps);
    const int64_t taken = stepsTaken(pacer, now, steps, 10'000'000, 1000);
    EXPECT_NEAR(taken * 0.021 / 10.0, speed, 0.021 / 10.0 + 1e-12);
    // Never ahead: the steps taken never run beyond the clock.
    EXPECT_LE(taken * 0.021, 10.0 * speed + 1e-9);
  }
}

// Anchored afresh (a resume, a reset, a new speed, the page shown again), the next step comes a
// step's time after the anchor, whatever went before.
TEST(Pacer, AnchoredAfreshTheNextStepComesAStepAfter) {
  Pacer pacer;
  pacer.setSpeed(1.0, kStart, 0);
  pacer.anchor(kStart + 3'000'000, 40);  // three seconds later, after a pause
  EXPECT_FALSE(pacer.stepDue(kStart + 3'020'999, 40));
  EXPECT_TRUE(pacer.stepDue(kStart + 3'021'000, 40));
  pacer.setSpeed(0.5, kStart + 4'000'000, 41);
  EXPECT_EQ(pacer.nextDue(41), kStart + 4'042'000);
}

// A machine that takes 40 ms a step at real time (21 ms) steps as fast as it can (about half the
// speed), and once it is quick again it does not catch up in a burst: it goes on at the speed.
TEST(Pacer, FallingBehindStepsAsFastAsItCanAndNeverCatchesUpInABurst) {
  Pacer pacer;
  int64_t now = kStart, steps = 0;
  pacer.setSpeed(1.0, now, steps);
  const int64_t slow = stepsTaken(pacer, now, steps, 2'000'000, 1000, 40'000);
  EXPECT_NEAR(slow, 50, 2);  // 2 s at 40 ms a step
  // Quick again: in the next 10 ms, at most the steps of the 50 ms it may be behind, and then
  // the speed's steps: about 48 in the second.
  const int64_t burst = stepsTaken(pacer, now, steps, 10'000, 1000);
  EXPECT_LE(burst, Pacer::kMostBehind / 21000 + 2);
  const int64_t after = stepsTaken(pacer, now, steps, 1'000'000, 1000);
  EXPECT_NEAR(after, 48, 2);
}

// The window's loop, paced, against the test's clock: each idle call takes the step that is due
// (stepCost), a frame is posted when due and drawn after the call (drawCost), and with nothing
// due it sleeps until the next step or frame. Frames and SCR over span microseconds.
struct Paced {
  double fps, scr;
};
Paced pacedRun(Pacer& pacer, int64_t& now, int64_t span, int64_t stepCost, int64_t drawCost) {
  const int64_t start = now;
  int64_t steps = 0, frames = 0;
  pacer.setSpeed(1.0, now, steps);
  while (now < start + span) {
    const bool step = pacer.stepDue(now, steps);
    const bool frame = pacer.frameDue(now, step);
    if (step) ++steps, now += stepCost;
    pacer.idleEnded(now);
    if (frame) ++frames, now += drawCost;
    if (!step && !frame) now = std::max(now + 1, std::min(pacer.nextDue(steps), pacer.nextFrame()));
  }
  const double seconds = static_cast<double>(now - start) / 1e6;
  return {static_cast<double>(frames) / seconds, static_cast<double>(steps) * 0.021 / seconds};
}

// Steps come before frames, and the steps that a slow frame held up are made up after it: a slow
// drawing costs frames, not simulated time. Steps too slow for the speed still leave a frame
// every kMostFrameLate and a frame's drawing: about six a second here.
TEST(Pacer, FramesGiveWayToTheStepsDueButNotForever) {
  struct Case {
    const char* what;
    int64_t stepCost, drawCost;
    double fpsAtLeast, fpsAtMost, scrAtLeast, scrAtMost;
  };
  const Case cases[] = {
      {"light: every frame and every step", 50, 2'000, 59.5, 60.5, 0.99, 1.0},
      {"frames of 65 ms, steps of 2 ms", 2'000, 65'000, 10.0, 15.0, 0.99, 1.0},
      {"frames of 80 ms, steps of 3.5 ms", 3'500, 80'000, 7.0, 12.0, 0.99, 1.0},
      {"steps of 30 ms, slower than the speed", 30'000, 65'000, 4.5, 7.0, 0.3, 0.75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pacer pacer;
    int64_t now = kStart;
    const Paced run = pacedRun(pacer, now, 10'000'000, c.stepCost, c.drawCost);
    EXPECT_GE(run.fps, c.fpsAtLeast);
    EXPECT_LE(run.fps, c.fpsAtMost);
    EXPECT_GE(run.scr, c.scrAtLeast);
    EXPECT_LE(run.scr, c.scrAtMost);
  }
}

// A stall longer than the most that is made up (the window dragged, the machine busy elsewhere)
// is not: right after it, no more steps than kMostBehind and kMostHeldUp cover.
TEST(Pacer, AStallIsNotMadeUp) {
  Pacer pacer;
  int64_t now = kStart, steps = 0;
  pacer.setSpeed(1.0, now, steps);
  stepsTaken(pacer, now, steps, 1'000'000, 1000);
  pacer.idleEnded(now);
  now += 2'000'000;
  const int64_t burst = stepsTaken(pacer, now, steps, 10'000, 1000);
  EXPECT_GE(burst, 1);
  EXPECT_LE(burst, (Pacer::kMostBehind + Pacer::kMostHeldUp) / 21000 + 2);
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
