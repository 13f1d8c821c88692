// The evaluation that the build derives for this model against the generic one it comes from.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "figure_fixture.h"
#include "stepping/batch.h"
#include "stepping/specialised_kernel.h"

namespace {

using DerivedKernel = FigureTest;

// One batch of states, lane-major as FigureStepper::evaluate takes them.
struct Batch {
  explicit Batch(int w)
      : w(w),
        p(kJointCount * w),
        q(p.size()),
        torque(p.size()),
        damping(w),
        pdot(p.size()),
        qdot(p.size()) {}
  void evaluate(FigureStepper& stepper, const Model& model) {
    stepper.evaluate(model, p.data(), q.data(), damping.data(), torque.data(), pdot.data(),
                     qdot.data());
  }
  int w;
  std::vector<double> p, q, torque, damping, pdot, qdot;
};

// Finite states of every kind: ordinary, large angles, zero and negative-zero entries, zero
// momenta, zero torques.
void fillFinite(Batch& b, std::mt19937_64& rng, int trial) {
  std::uniform_real_distribution<double> angle(-6.0, 6.0), momentum(-30.0, 30.0),
      torque(-100.0, 100.0), damping(3.0, 21.0), big(-1e6, 1e6);
  std::uniform_int_distribution<int> kind(0, 9);
  for (int l = 0; l < b.w; ++l) {
    b.damping[l] = damping(rng);
    for (int k = 0; k < kJointCount; ++k) {
      const int x = k * b.w + l;
      b.p[x] = momentum(rng);
      b.q[x] = angle(rng);
      b.torque[x] = torque(rng);
      switch (kind(rng)) {
        case 0:
          b.q[x] = 0.0;
          break;
        case 1:
          b.q[x] = -0.0;
          break;
        case 2:
          b.p[x] = (trial & 1) ? 0.0 : -0.0;
          break;
        case 3:
          b.q[x] = big(rng);
          break;
        case 4:
          b.torque[x] = 0.0;
          break;
        default:
          break;
      }
    }
    if (trial % 5 == 0) {
      for (int k = 0; k < kJointCount; ++k) b.p[k * b.w + l] = 0.0;  // at rest
    }
  }
}

// Identical bits, except that an exact zero may differ in sign.
bool sameResult(double generic, double specialised) {
  if (generic == 0.0) return specialised == 0.0;
  return sameBits(generic, specialised);
}

// The results of the batch by both kernels that differ (beyond the sign of a zero); compared
// counts the results looked at.
int differingResults(const Batch& batch, FigureStepper& generic, FigureStepper& specialised,
                     const Model& model, int& compared) {
  Batch a = batch, b = batch;
  a.evaluate(generic, model);
  b.evaluate(specialised, model);
  int differing = 0;
  for (size_t x = 0; x < a.pdot.size(); ++x) {
    differing += !sameResult(a.pdot[x], b.pdot[x]) + !sameResult(a.qdot[x], b.qdot[x]);
    compared += 2;
  }
  return differing;
}

TEST_F(DerivedKernel, GivesTheGenericBitsOnFiniteStatesAtEveryWidth) {
  ASSERT_TRUE(specialisedKernelFits(*model));
  std::mt19937_64 rng(31);
  for (int w : supportedWidths()) {
    SCOPED_TRACE(w);
    const auto generic = makeFigureStepper(w, Kernel::kGeneric);
    const auto specialised = makeFigureStepper(w, Kernel::kSpecialised);
    ASSERT_EQ(specialised->kernel(), Kernel::kSpecialised);
    int differing = 0, compared = 0;
    for (int trial = 0; trial < 300; ++trial) {
      Batch batch(w);
      fillFinite(batch, rng, trial);
      differing += differingResults(batch, *generic, *specialised, *model, compared);
    }
    EXPECT_EQ(differing, 0) << "of " << compared;
  }
}

// Inputs of every size a double has, from tiny to just below overflow: in even trials every
// momentum, torque and damping, with ordinary angles; in odd trials a few of every kind of
// input, some at the edges of the domain that the derived evaluation takes itself (angles to
// 1e9, other inputs to 1e50).
void fillAnySize(Batch& b, std::mt19937_64& rng, int trial) {
  std::uniform_real_distribution<double> exponent(-3.0, 308.0), edge(0.999, 1.001), unit(-1, 1);
  std::uniform_int_distribution<int> kind(0, 5);
  const auto value = [&](double domainEdge, bool angle) {
    const double sign = unit(rng) < 0 ? -1.0 : 1.0;
    switch (trial % 2 == 0 ? (angle ? 2 : 1) : kind(rng)) {
      case 0:
        return sign * domainEdge * edge(rng);
      case 1:
        return sign * std::pow(10.0, exponent(rng));
      default:
        return 6.0 * unit(rng);
    }
  };
  for (int l = 0; l < b.w; ++l) {
    b.damping[l] = value(1e50, false);
    for (int k = 0; k < kJointCount; ++k) {
      b.p[k * b.w + l] = value(1e50, false);
      b.q[k * b.w + l] = value(1e9, true);
      b.torque[k * b.w + l] = value(1e50, false);
    }
  }
}

// Inputs of any size give the generic bits: near overflow an intermediate of the generic
// evaluation becomes infinite and meets a product with a constant 0 that the derived one
// folded away, so there the derived evaluation must leave it to the generic one.
TEST_F(DerivedKernel, GivesTheGenericBitsForInputsOfAnySize) {
  std::mt19937_64 rng(33);
  const int w = supportedWidths().back();
  const auto generic = makeFigureStepper(w, Kernel::kGeneric);
  const auto specialised = makeFigureStepper(w, Kernel::kSpecialised);
  int differing = 0, compared = 0;
  for (int trial = 0; trial < 4000; ++trial) {
    Batch batch(w);
    fillAnySize(batch, rng, trial);
    differing += differingResults(batch, *generic, *specialised, *model, compared);
  }
  EXPECT_EQ(differing, 0) << "of " << compared;
}

// A NaN or an infinity in any input gives the generic bits in every result.
TEST_F(DerivedKernel, NonFiniteInputsGiveTheGenericBits) {
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  const double kInf = std::numeric_limits<double>::infinity();
  const int w = supportedWidths().back();
  const auto generic = makeFigureStepper(w, Kernel::kGeneric);
  const auto specialised = makeFigureStepper(w, Kernel::kSpecialised);
  std::mt19937_64 rng(32);
  for (double bad : {kNaN, -kNaN, kInf, -kInf}) {
    for (int input = 0; input < 3 * kJointCount + 1; ++input) {
      SCOPED_TRACE(testing::Message() << bad << " in input " << input);
      Batch a(w);
      fillFinite(a, rng, 1);
      // Lane 0 gets the bad value: in p, q, the external torques, or the damping.
      if (input < kJointCount) {
        a.p[input * w] = bad;
      } else if (input < 2 * kJointCount) {
        a.q[(input - kJointCount) * w] = bad;
      } else if (input < 3 * kJointCount) {
        a.torque[(input - 2 * kJointCount) * w] = bad;
      } else {
        a.damping[0] = bad;
      }
      Batch b = a;
      a.evaluate(*generic, *model);
      b.evaluate(*specialised, *model);
      for (size_t x = 0; x < a.pdot.size(); ++x) {
        EXPECT_TRUE(sameResult(a.pdot[x], b.pdot[x])) << "pdot " << x;
        EXPECT_TRUE(sameResult(a.qdot[x], b.qdot[x])) << "qdot " << x;
      }
    }
  }
}

// It computes, rather than declines, everything within its domain, and declines what is not.
TEST_F(DerivedKernel, TakesItsWholeDomainAndNothingElse) {
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  double p[kJointCount], q[kJointCount], pdot[kJointCount], qdot[kJointCount];
  Forcing f;
  const auto takes = [&] { return evaluateSpecialised(f, p, q, pdot, qdot); };
  const auto reset = [&] {
    f.torsoDamping = 3.0;
    for (int k = 0; k < kJointCount; ++k) {
      p[k] = 0.1 * k;
      q[k] = -0.2 * k;
      f.externalTorque[k] = 0.0;
    }
  };
  reset();
  EXPECT_TRUE(takes());
  q[4] = 1e9 - 13.0;  // the thirteen angles' magnitudes add up to just under 1e9
  for (int k = 0; k < kJointCount; ++k) q[k] = k == 4 ? q[4] : (k % 2 ? 1.0 : -1.0);
  EXPECT_TRUE(takes());
  q[4] = 1e9;
  EXPECT_FALSE(takes());
  reset();
  p[7] = 9.9e49;
  EXPECT_TRUE(takes());
  p[7] = 1.1e50;
  EXPECT_FALSE(takes());
  for (double bad : {kNaN, std::numeric_limits<double>::infinity()}) {
    reset();
    f.externalTorque[12] = bad;
    EXPECT_FALSE(takes());
    reset();
    f.torsoDamping = bad;
    EXPECT_FALSE(takes());
  }
}

TEST_F(DerivedKernel, IsChosenOnlyForTheModelItWasDerivedFrom) {
  EXPECT_EQ(chooseKernel(*model, Kernel::kSpecialised), Kernel::kSpecialised);
  EXPECT_EQ(chooseKernel(*model, Kernel::kGeneric), Kernel::kGeneric);
  // Any constant changed, even in its last bit, or a body moved: the generic evaluation.
  Model changed = *model;
  changed.body[kLeftHand].mass = std::nextafter(changed.body[kLeftHand].mass, 1.0);
  EXPECT_FALSE(specialisedKernelFits(changed));
  EXPECT_EQ(chooseKernel(changed, Kernel::kSpecialised), Kernel::kGeneric);
  Model moved = *model;
  moved.body[kRightFoot].jointFrame.depth = 0.1;
  EXPECT_EQ(chooseKernel(moved, Kernel::kSpecialised), Kernel::kGeneric);
  Model heavier = *model;
  heavier.gravity[1] = -9.81;
  EXPECT_EQ(chooseKernel(heavier, Kernel::kSpecialised), Kernel::kGeneric);
}

}  // namespace
