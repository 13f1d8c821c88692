// Figures side by side: every lane width, and every thread count, gives the bits of the
// one-figure scalar path.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "dynamics/evaluation.h"
#include "dynamics/pull.h"
#include "dynamics/time_step.h"
#include "figure_fixture.h"
#include "model/drawn_figure.h"
#include "numerics/exact_sine.h"
#include "numerics/sine_table.h"
#include "stepping/batch.h"
#include "stepping/held_pull.h"
#include "stepping/stepping_pool.h"
#include "tests/core/lane_probes.h"

namespace {

class Lanes : public FigureTest {
 protected:
  void heldFigureStepsAsTheScalarPath(int side, int held);
};

TEST_F(Lanes, EveryLaneOfAnEvaluationIsTheScalarEvaluationOfItsFigure) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> angle(-8.0, 8.0), momentum(-20.0, 20.0),
      torque(-100.0, 100.0), damping(3.0, 21.0);
  for (int w : supportedWidths()) {
    SCOPED_TRACE(w);
    const auto stepper = makeStepper(w, *figure, Kernel::kGeneric);
    ASSERT_EQ(stepper->lanes(), w);
    for (int trial = 0; trial < 50; ++trial) {
      std::vector<double> p(kJointCount * w), q(kJointCount * w), ext(kJointCount * w),
          pdot(kJointCount * w), qdot(kJointCount * w), d(w);
      for (int l = 0; l < w; ++l) {
        d[l] = damping(rng);
        for (int k = 0; k < kJointCount; ++k) {
          p[k * w + l] = momentum(rng);
          q[k * w + l] = angle(rng);
          ext[k * w + l] = torque(rng);
        }
      }
      // Edge lanes: a figure at rest at zero (and negative zero), and one with an angle
      // outside the sine table's range, which that lane alone takes through the scalar lookup.
      if (trial == 1) {
        for (int k = 0; k < kJointCount; ++k) p[k * w] = q[k * w] = -0.0;
      }
      if (trial == 2) q[3 * w + (w - 1)] = 1.0e9;
      stepper->evaluate(*figure, p.data(), q.data(), d.data(), ext.data(), pdot.data(),
                        qdot.data());
      for (int l = 0; l < w; ++l) {
        double pl[kJointCount], ql[kJointCount], pd[kJointCount], qd[kJointCount];
        forcing->gridDamping = d[l];
        for (int k = 0; k < kJointCount; ++k) {
          pl[k] = p[k * w + l];
          ql[k] = q[k * w + l];
          forcing->externalTorque[k] = ext[k * w + l];
        }
        evaluateDynamics(*model, *ws, *forcing, pl, ql, pd, qd);
        for (int k = 0; k < kJointCount; ++k) {
          EXPECT_TRUE(sameBits(pdot[k * w + l], pd[k])) << "lane " << l << " joint " << k;
          EXPECT_TRUE(sameBits(qdot[k * w + l], qd[k])) << "lane " << l << " joint " << k;
        }
      }
    }
  }
}

// The lookup of every width against the scalar one, bit for bit, signs of zero included: the
// edge cases of the table, angles beyond its fast range, non-finite ones and random ones.
// The angles of the lookups' test: special values, the ends of the lanes' fast range, and many
// in between.
std::vector<double> probeAngles() {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> angles = {0.0,
                                -0.0,
                                -1e-7,
                                1e-300,
                                -1e-300,
                                3.141592653589793,
                                -3.141592653589793,
                                1.5707963267948966,
                                -1.5707963267948966,
                                6.283185307179586,
                                -6.283185307179586,
                                12.566370614359172,
                                6.283185307179585,
                                81.68140899333461,
                                -81.68140899333461,
                                7.0,
                                -7.0,
                                100.0,
                                6.7e9,
                                -6.8e9,
                                1e300,
                                inf,
                                -inf,
                                std::numeric_limits<double>::quiet_NaN()};
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> angle(-50.0, 50.0);
  for (int i = 0; i < 4000; ++i) angles.push_back(angle(rng));
  for (double x : {8.0, -8.0, std::nextafter(8.0, 9.0), 7.853981633974483, 0.7853981633974483,
                   2.356194490192345, 3.9269908169872414, 5.497787143782138})
    angles.push_back(x);
  return angles;
}

// Each angle in every lane of every width, beside angles of the fast range and beyond it, by
// the lanes' sine and cosine: the scalar's bits.
template <class Lanes, class Scalar>
void expectScalarSinesAndCosines(Lanes lanes, Scalar scalar) {
  const std::vector<double> angles = probeAngles();
  for (int w : supportedWidths()) {
    SCOPED_TRACE(w);
    const LaneProbe probe = laneProbe(w);
    for (size_t i = 0; i < angles.size(); ++i) {
      for (int lane = 0; lane < w; ++lane) {
        std::vector<double> x(w), s(w), c(w);
        for (int l = 0; l < w; ++l)
          x[l] = l == lane ? angles[i] : angles[(i + 7 * l) % angles.size()];
        lanes(probe, x.data(), s.data(), c.data());
        for (int l = 0; l < w; ++l) {
          double sine, cosine;
          scalar(x[l], sine, cosine);
          ASSERT_TRUE(sameBits(s[l], sine)) << "sin " << x[l] << " lane " << l;
          ASSERT_TRUE(sameBits(c[l], cosine)) << "cos " << x[l] << " lane " << l;
        }
      }
    }
  }
}

TEST_F(Lanes, EveryWidthGivesTheScalarSinesAndCosines) {
  expectScalarSinesAndCosines(
      [](const LaneProbe& p, const double* x, double* s, double* c) { p.tableSinCos(x, s, c); },
      [](double x, double& s, double& c) {
        s = tableSin(x);
        c = tableCos(x);
      });
  expectScalarSinesAndCosines(
      [](const LaneProbe& p, const double* x, double* s, double* c) { p.portableSinCos(x, s, c); },
      [](double x, double& s, double& c) { portableSinCos(x, s, c); });
}

// A grid of figures in varied states: figure f has its own angles and momenta.
struct Grid {
  explicit Grid(int side) : side(side), count(side * side) {
    momenta.resize(count * kJointCount);
    angles.resize(count * kJointCount);
    for (int f = 0; f < count; ++f) {
      for (int k = 0; k < kJointCount; ++k) {
        angles[f * kJointCount + k] = 0.05 * ((f * 7 + k * 3) % 23) - 0.5;
        momenta[f * kJointCount + k] = 0.1 * ((f * 5 + k) % 11) - 0.5;
      }
    }
  }
  FigureBlock block() { return {momenta.data(), angles.data(), count, side}; }
  int side, count;
  std::vector<double> momenta, angles;
};

TEST_F(Lanes, BatchedStepsOnAnyThreadCountGiveTheScalarTrajectories) {
  // 7 by 7 figures: the last batch is padded at every width above 1.
  const int side = 7;
  Grid reference(side);
  const int keys[][2] = {{0, 0}, {1, 0}, {1, -1}, {0, 1}, {0, 0}};
  for (const auto& key : keys) {
    for (int step = 0; step < 4; ++step) {
      for (int f = 0; f < reference.count; ++f) {
        stepFigure(*model, *ws, *forcing, &reference.momenta[f * kJointCount],
                   &reference.angles[f * kJointCount], key[0], key[1], f / side, f % side);
      }
    }
  }
  for (int w : supportedWidths()) {
    for (int threads : {1, 2, 3}) {
      SCOPED_TRACE(testing::Message() << w << " lanes, " << threads << " threads");
      SteppingPool pool(w, threads, Kernel::kGeneric, 2, *figure);
      Grid grid(side);
      for (const auto& key : keys) {
        for (int step = 0; step < 4; ++step) pool.step(grid.block(), ForcingFlags{key[0], key[1]});
      }
      int differing = 0;
      for (size_t x = 0; x < grid.angles.size(); ++x) {
        differing += !sameBits(grid.angles[x], reference.angles[x]);
        differing += !sameBits(grid.momenta[x], reference.momenta[x]);
      }
      EXPECT_EQ(differing, 0);
    }
  }
}

// A held figure's pull, computed each step from its own state, steps it to the same bits at
// every width, thread count and kernel as the one-figure path; every other figure steps as if
// nothing were held, bit for bit (nothing is added to them, not even a zero). The held figure
// inside a full batch, and first of a partial last batch, whose padding lanes step copies of
// it.
TEST_F(Lanes, AHeldFigureStepsTheSameEverywhereAndTheOthersAsIfNoneWereHeld) {
  const struct { int side, held; } cases[] = {{7, 24}, {3, 8}, {7, 48}};
  for (const auto [side, held] : cases) {
    SCOPED_TRACE(testing::Message() << "figure " << held << " of " << side * side);
    heldFigureStepsAsTheScalarPath(side, held);
  }
}

void Lanes::heldFigureStepsAsTheScalarPath(int side, int held) {
  const int steps = 40;
  const Grab grab{held, kLeftLowerArm, 0.8, -0.1};
  PullScratch scratch(*figure);
  HeldFigure heldTorques(figure->count());
  const auto pointAt = [&](int step) { return HeldPoint{grab, 3.0, 8.0 - 0.3 * step}; };
  const auto flagsAt = [](int step) { return ForcingFlags{step < 20 ? 0 : 1, step < 10 ? 0 : -1}; };
  Grid reference(side), unheld(side);
  for (int step = 0; step < steps; ++step) {
    // The pull's torques at the grid's state, for the one-figure step.
    pullOf(*figure, scratch, reference.block(), pointAt(step), heldTorques);
    for (int f = 0; f < reference.count; ++f) {
      stepFigure(*model, *ws, *forcing, &reference.momenta[f * kJointCount],
                 &reference.angles[f * kJointCount], flagsAt(step), &heldTorques, f, f / side,
                 f % side);
      stepFigure(*model, *ws, *forcing, &unheld.momenta[f * kJointCount],
                 &unheld.angles[f * kJointCount], flagsAt(step), nullptr, f, f / side, f % side);
    }
  }
  int heldDiffers = 0;
  for (int f = 0; f < reference.count; ++f) {
    for (int k = 0; k < kJointCount; ++k) {
      const size_t x = static_cast<size_t>(f * kJointCount + k);
      const bool same = sameBits(reference.angles[x], unheld.angles[x]) &&
                        sameBits(reference.momenta[x], unheld.momenta[x]);
      if (f == held)
        heldDiffers += !same;
      else
        EXPECT_TRUE(same) << "figure " << f << ", joint " << k;
    }
  }
  EXPECT_GT(heldDiffers, 0) << "the pull did nothing";

  for (int w : supportedWidths()) {
    for (Kernel kernel : {Kernel::kGeneric, Kernel::kSpecialised}) {
      for (int threads : {1, 3}) {
        SCOPED_TRACE(testing::Message()
                     << w << " lanes, " << threads << " threads, "
                     << (kernel == Kernel::kGeneric ? "generic" : "specialised"));
        SteppingPool pool(w, threads, kernel, 2, *figure);
        Grid grid(side);
        for (int step = 0; step < steps; ++step) {
          const HeldPoint point = pointAt(step);
          pool.step(grid.block(), flagsAt(step), &point);
        }
        int differing = 0;
        for (size_t x = 0; x < grid.angles.size(); ++x) {
          differing += !sameBits(grid.angles[x], reference.angles[x]);
          differing += !sameBits(grid.momenta[x], reference.momenta[x]);
        }
        EXPECT_EQ(differing, 0);
      }
      // The stepper alone, batch after batch of w: the last batch, partial, is padded with
      // copies of its first figure, which may be the held one (the pool hands such a batch to
      // a narrower stepper).
      SCOPED_TRACE(testing::Message() << w << " lanes, padded batches");
      const auto stepper = makeStepper(w, *figure, kernel);
      Grid grid(side);
      for (int step = 0; step < steps; ++step) {
        pullOf(*figure, scratch, grid.block(), pointAt(step), heldTorques);
        KeyTorques keys(figure->count());
        findKeyTorques(*figure, flagsAt(step), keys);
        for (int64_t first = 0; first < grid.count; first += w)
          stepper->step(*figure, grid.block(), keys, &heldTorques, first,
                        std::min<int64_t>(first + w, grid.count));
      }
      int differing = 0;
      for (size_t x = 0; x < grid.angles.size(); ++x) {
        differing += !sameBits(grid.angles[x], reference.angles[x]);
        differing += !sameBits(grid.momenta[x], reference.momenta[x]);
      }
      EXPECT_EQ(differing, 0);
    }
  }
}

TEST(LaneWidths, OnlyTheWidthsOfTheInstructionSetsAreSupported) {
  EXPECT_TRUE(lanesSupported(1));
  EXPECT_TRUE(lanesSupported(2));
  for (int w : {0, 3, 5, 16, -4}) EXPECT_FALSE(lanesSupported(w)) << w;
  EXPECT_TRUE(lanesSupported(widestLanes()));
  EXPECT_GE(widestLanes(), 2);
}

}  // namespace
