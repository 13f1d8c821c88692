/*
 * Tests the simulation's start state, its step-and-report routine, the keys that set the forcing
 * flags and the redraw pacing. The suite builds one simulation with default options. Each test
 * drives idleStep with an output stream and a clock read from fakeNow in milliseconds, then checks
 * the report lines, the step count and the grid.
 */
#include "app/simulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "dynamics/momenta.h"
#include "tests/core/fresh_simulation.h"

namespace {

class SimulationTest : public FreshSimulation {
 protected:
  static void SetUpTestSuite() { makeSimulation(SteppingOptions{}); }
};

// Only the first angle of each figure starts off zero; every other angle, momentum and initial
// velocity is exactly zero.
TEST_F(SimulationTest, StartsEveryFigureHangingAtRest) {
  for (int f = 0; f < kFigureCount; ++f) {
    EXPECT_EQ(initial->angles[f][0], -1.57);
    for (int k = 1; k < kJointCount; ++k) EXPECT_EQ(initial->angles[f][k], 0.0);
    for (int k = 0; k < kJointCount; ++k) {
      EXPECT_EQ(initial->momenta[f][k], 0.0);
      EXPECT_EQ(initial->initialVelocities[f][k], 0.0);
    }
  }
}

// With the default pacing a report comes on every third call. The ratio is simulated seconds per
// elapsed second, so three steps give 0.0315 s over 0.1 s, which is 0.315.
TEST_F(SimulationTest, ReportsOnEveryThirdCallWithTheRatio) {
  std::ostringstream out;
  fakeNow = 1100;
  EXPECT_FALSE(idleStep(*sim, out, fakeClock));
  EXPECT_FALSE(idleStep(*sim, out, fakeClock));
  EXPECT_EQ(out.str(), "");
  EXPECT_TRUE(idleStep(*sim, out, fakeClock));
  // Three steps of 0.0105 s in the 100 ms that the clock moved.
  EXPECT_EQ(out.str(), "SCR=0.315\n");
  // Another 0.0315 s in 9 ms more: 0.063 s in 109 ms.
  fakeNow = 1109;
  for (int call = 0; call < 3; ++call) idleStep(*sim, out, fakeClock);
  EXPECT_EQ(out.str(), "SCR=0.315\nSCR=0.577982\n");
  // Calls 7 to 12 report only at 9 and 12, where the count reaches a multiple of three.
  for (int call = 7; call <= 12; ++call) {
    EXPECT_EQ(idleStep(*sim, out, fakeClock), call % 3 == 0) << call;
  }
  EXPECT_EQ(sim->idleCount, 12);
}

// With one step per redraw every call reports, and the four clocks give ratios of quite different
// sizes.
TEST_F(SimulationTest, ReportLinesAreSCRAndSixSignificantDigits) {
  std::ostringstream out;
  sim->stepsPerRedraw = 1;
  const int64_t clocks[] = {1001, 1007, 1333, 4000};
  for (int64_t now : clocks) {
    fakeNow = now;
    EXPECT_TRUE(idleStep(*sim, out, fakeClock));
  }
  std::istringstream lines(out.str());
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    ASSERT_EQ(line.rfind("SCR=", 0), 0u) << line;
    const std::string number = line.substr(4);
    char* end = nullptr;
    const double ratio = std::strtod(number.c_str(), &end);
    EXPECT_EQ(*end, '\0') << line;  // nothing after the number
    EXPECT_GT(ratio, 0.0) << line;
    // Significant digits: those of the mantissa after any leading zeros.
    const std::string mantissa = number.substr(0, number.find('e'));
    std::string digits;
    // Zeros are skipped only until the first nonzero digit, so "0.0105" counts as the three digits
    // "105".
    for (char ch : mantissa)
      if (ch >= '0' && ch <= '9' && !(digits.empty() && ch == '0')) digits += ch;
    EXPECT_LE(digits.size(), 6u) << line;
    EXPECT_GE(digits.size(), 1u) << line;
  }
  EXPECT_EQ(count, 4);
}

// With the clock still at 1000 ms no time has passed, so the ratio divides by zero and prints as
// inf.
TEST_F(SimulationTest, NoElapsedTimeReportsInfinity) {
  std::ostringstream out;
  sim->stepsPerRedraw = 1;
  fakeNow = 1000;
  idleStep(*sim, out, fakeClock);
  EXPECT_EQ(out.str(), "SCR=inf\n");
}

TEST_F(SimulationTest, AFailingStreamDoesNotStopTheSimulation) {
  // A stream with no buffer fails on every write, yet the step is still taken, counted and
  // reported as due.
  std::ostream broken(nullptr);
  sim->stepsPerRedraw = 1;
  fakeNow = 2000;
  EXPECT_TRUE(idleStep(*sim, broken, fakeClock));
  EXPECT_TRUE(idleStep(*sim, broken, fakeClock));
  EXPECT_EQ(sim->idleCount, 2);
  EXPECT_NE(sim->grid.angles[0][0], -1.57);
}

TEST_F(SimulationTest, StepsEveryFigureWithItsGridPlace) {
  std::ostringstream out;
  idleStep(*sim, out, fakeClock);
  // Figures with equal column + row move alike; the others do not.
  for (int k = 0; k < kJointCount; ++k) {
    // Index 10 * 2 + 5 and index 10 * 5 + 2 have the same column plus row (7), so they match;
    // indices 0 and 99 (sums 0 and 18) do not.
    EXPECT_EQ(sim->grid.angles[10 * 2 + 5][k], sim->grid.angles[10 * 5 + 2][k]);
    EXPECT_EQ(sim->grid.momenta[10 * 0 + 7][k], sim->grid.momenta[10 * 7 + 0][k]);
  }
  EXPECT_NE(sim->grid.momenta[0][0], sim->grid.momenta[99][0]);
  for (int f = 0; f < kFigureCount; ++f) EXPECT_NE(sim->grid.angles[f][0], -1.57) << f;
}

TEST(Keys, AssignTheForcingFlags) {
  struct Case {
    std::vector<Key> keys;
    int verticalMode, horizontalDirection;
  };
  // Down then Left gives (1, -1), but Left then Down gives (1, 0), so Down clears the horizontal
  // direction. Up returns both flags to 0.
  const Case cases[] = {
      {{Key::kLeft}, 0, -1},
      {{Key::kRight, Key::kRight}, 0, 1},
      {{Key::kDown, Key::kLeft}, 1, -1},
      {{Key::kLeft, Key::kDown}, 1, 0},
      {{Key::kDown, Key::kRight, Key::kUp}, 0, 0},
      // The keys of the pace and of time leave the forcing alone.
      {{Key::kDown, Key::kRight, Key::kSlower, Key::kFaster, Key::kPause, Key::kStep, Key::kReset},
       1,
       1},
  };
  for (const Case& c : cases) {
    ForcingFlags flags;
    for (Key key : c.keys) applyKey(flags, key);
    EXPECT_EQ(flags.verticalMode, c.verticalMode);
    EXPECT_EQ(flags.horizontalDirection, c.horizontalDirection);
  }
}

TEST(RedrawPacing, SlowerStopsAtOneAndFasterAddsOne) {
  // One slower call leaves 2, so a new Simulation starts with 3 steps per redraw. Slower never
  // goes below 1.
  Simulation* sim = new Simulation;
  slowerRedraw(*sim);
  EXPECT_EQ(sim->stepsPerRedraw, 2);
  slowerRedraw(*sim);
  slowerRedraw(*sim);
  slowerRedraw(*sim);
  EXPECT_EQ(sim->stepsPerRedraw, 1);
  fasterRedraw(*sim);
  fasterRedraw(*sim);
  EXPECT_EQ(sim->stepsPerRedraw, 3);
  sim->stepsPerRedraw = std::numeric_limits<int32_t>::max();
  fasterRedraw(*sim);  // saturates instead of overflowing
  EXPECT_EQ(sim->stepsPerRedraw, std::numeric_limits<int32_t>::max());
  delete sim;
}

}  // namespace
