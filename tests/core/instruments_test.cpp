// The instruments' series: what they plot is the trace's numbers, kept over the last samples,
// and the slope that estimates the largest Lyapunov exponent.
#include "app/instruments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

#include "app/model_file.h"
#include "app/simulation.h"

namespace {

// The least-squares slope of exact exponential growth is its rate; a series that wraps keeps
// its newest samples, oldest first.
TEST(Instruments, TheSlopeOfAnExponentialIsItsRateAndTheRingKeepsTheNewest) {
  Series t(50), y(50);
  for (int i = 0; i < 80; ++i) {
    t.add(0.021 * i);
    y.add(std::log(1e-6 * std::exp(0.7 * 0.021 * i)));
  }
  EXPECT_EQ(t.size(), 50);
  EXPECT_DOUBLE_EQ(t.at(0), 0.021 * 30);
  EXPECT_DOUBLE_EQ(t.last(), 0.021 * 79);
  EXPECT_NEAR(slopeOf(t, y), 0.7, 1e-9);
  Series empty(5);
  EXPECT_EQ(slopeOf(empty, empty), 0.0);
}

// Sampled after every step of a grid of double pendulums started apart, the series hold the
// trace's numbers of those steps; a reset starts them again.
TEST(Instruments, TheirNumbersAreTheTracesAndAResetStartsThemAgain) {
  SteppingOptions options;
  options.side = 3;
  options.threads = 1;
  options.spread = 1e-4;
  std::string error;
  ASSERT_TRUE(loadModelFile(std::string(FIGURES_MODELS_DIR) + "/double_pendulum.urdf",
                            options.fileModel, error))
      << error;
  Simulation sim(options);
  initialiseFigures(sim);
  Instruments instruments(*sim.model);
  TraceMeter trace(*sim.model);
  std::ostringstream report;
  const Clock clock = [] { return int64_t{0}; };
  for (int s = 0; s < 700; ++s) {
    idleStep(sim, report, clock);
    instruments.sample(sim, 0.01 * (s + 1));
    double step, time, kinetic, potential, total, distance;
    ASSERT_EQ(std::sscanf(trace.row(sim).c_str(), "%lf,%lf,%lf,%lf,%lf,%lf", &step, &time, &kinetic,
                          &potential, &total, &distance),
              6);
    ASSERT_EQ(instruments.kinetic.last(), kinetic);
    ASSERT_EQ(instruments.potential.last(), potential);
    ASSERT_EQ(instruments.total.last(), total);
    ASSERT_EQ(instruments.logDistance.last(), std::log(distance));
    ASSERT_EQ(instruments.time.last(), time);
  }
  EXPECT_EQ(instruments.total.size(), Instruments::kSamples);
  // Chaos: neighbours part at a positive rate.
  EXPECT_GT(instruments.lyapunov(), 0.0);
  // 0.021 s of physics each 0.01 s of wall clock.
  EXPECT_NEAR(instruments.rate.last(), 2.1, 1e-9);
  Input reset;
  reset.kind = Input::Kind::kReset;
  applyInput(sim, reset, report, clock);
  instruments.sample(sim, 8.0);
  EXPECT_EQ(instruments.total.size(), 1);
}

}  // namespace
