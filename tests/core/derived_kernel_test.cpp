// The evaluations that the build derives for the bundled models (the built-in figure and every
// file of models/) against the data path (evaluateDynamics) they come from.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "app/model_file.h"
#include "figure_fixture.h"
#include "stepping/batch.h"
#include "stepping/derived_kernels.h"

namespace {

using DerivedKernel = FigureTest;

// Every bundled model, as the program reads it: the built-in figure, then each file.
std::vector<Model> bundledModels(const Model& figure) {
  std::vector<Model> models{figure};
  for (const char* name : {"chain20", "double_pendulum", "humanoid", "pendulum", "tree"}) {
    std::shared_ptr<const Model> model;
    std::string error;
    EXPECT_TRUE(loadModelFile(std::string(FIGURES_MODELS_DIR) + "/" + name + ".urdf", model, error))
        << error;
    if (model) models.push_back(*model);
  }
  return models;
}

// One batch of states, lane-major as Stepper::evaluate takes them.
struct Batch {
  Batch(int w, int n)
      : w(w),
        n(n),
        p(static_cast<size_t>(n) * w),
        q(p.size()),
        torque(p.size()),
        damping(w),
        pdot(p.size()),
        qdot(p.size()) {}
  void evaluate(Stepper& stepper, const Model& model) {
    stepper.evaluate(model, p.data(), q.data(), damping.data(), torque.data(), pdot.data(),
                     qdot.data());
  }
  int w, n;
  std::vector<double> p, q, torque, damping, pdot, qdot;
};

// Finite states of every kind: ordinary, large angles, zero and negative-zero entries, zero
// momenta, zero torques.
void fillFinite(Batch& b, std::mt19937_64& rng, int trial, bool ordinary = false) {
  std::uniform_real_distribution<double> angle(-6.0, 6.0), momentum(-30.0, 30.0),
      torque(-100.0, 100.0), damping(3.0, 21.0), big(-1e6, 1e6);
  std::uniform_int_distribution<int> kind(0, 9);
  for (int l = 0; l < b.w; ++l) {
    b.damping[l] = damping(rng);
    for (int k = 0; k < b.n; ++k) {
      const int x = k * b.w + l;
      b.p[x] = momentum(rng);
      b.q[x] = angle(rng);
      b.torque[x] = torque(rng);
      switch (ordinary ? 9 : kind(rng)) {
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
    if (!ordinary && trial % 5 == 0) {
      for (int k = 0; k < b.n; ++k) b.p[k * b.w + l] = 0.0;  // at rest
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
int differingResults(const Batch& batch, Stepper& generic, Stepper& specialised, const Model& model,
                     int& compared) {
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

// Every bundled model's derived kernel gives its data path's bits at every width, and takes
// most batches itself (the rest, which it declines, are the data path's by construction).
TEST_F(DerivedKernel, EveryBundledModelsKernelGivesItsDataPathsBitsAtEveryWidth) {
  std::mt19937_64 rng(31);
  for (const Model& model : bundledModels(*figure)) {
    ASSERT_GE(derivedKernelOf(model), 0) << model.name;
    for (int w : supportedWidths()) {
      SCOPED_TRACE(testing::Message() << model.name << ", " << w << " lanes");
      const auto generic = makeStepper(w, model, Kernel::kGeneric);
      const auto specialised = makeStepper(w, model, Kernel::kSpecialised);
      ASSERT_EQ(specialised->kernel(), Kernel::kSpecialised);
      int differing = 0, compared = 0;
      const int trials = 300;
      for (int trial = 0; trial < trials; ++trial) {
        Batch batch(w, model.count());
        fillFinite(batch, rng, trial);
        differing += differingResults(batch, *generic, *specialised, model, compared);
      }
      EXPECT_EQ(differing, 0) << "of " << compared;
      // Ordinary moving states, none at rest, no zeros: it takes nearly all of them itself.
      const int64_t before = specialised->derivedEvaluations();
      const int ordinary = 50;
      for (int trial = 0; trial < ordinary; ++trial) {
        Batch batch(w, model.count());
        fillFinite(batch, rng, 1, true);
        differing += differingResults(batch, *generic, *specialised, model, compared);
      }
      EXPECT_EQ(differing, 0);
      EXPECT_EQ(generic->derivedEvaluations(), 0);
      EXPECT_GE(specialised->derivedEvaluations() - before, ordinary * 9 / 10);
    }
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
    for (int k = 0; k < b.n; ++k) {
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
  const auto generic = makeStepper(w, *figure, Kernel::kGeneric);
  const auto specialised = makeStepper(w, *figure, Kernel::kSpecialised);
  int differing = 0, compared = 0;
  for (int trial = 0; trial < 4000; ++trial) {
    Batch batch(w, kJointCount);
    fillAnySize(batch, rng, trial);
    differing += differingResults(batch, *generic, *specialised, *figure, compared);
  }
  EXPECT_EQ(differing, 0) << "of " << compared;
}

// A NaN or an infinity in any input gives the generic bits in every result.
TEST_F(DerivedKernel, NonFiniteInputsGiveTheGenericBits) {
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  const double kInf = std::numeric_limits<double>::infinity();
  const int w = supportedWidths().back();
  const auto generic = makeStepper(w, *figure, Kernel::kGeneric);
  const auto specialised = makeStepper(w, *figure, Kernel::kSpecialised);
  std::mt19937_64 rng(32);
  for (double bad : {kNaN, -kNaN, kInf, -kInf}) {
    for (int input = 0; input < 3 * kJointCount + 1; ++input) {
      SCOPED_TRACE(testing::Message() << bad << " in input " << input);
      Batch a(w, kJointCount);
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
      a.evaluate(*generic, *figure);
      b.evaluate(*specialised, *figure);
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
  ForcingT<double> f(kJointCount);
  const int derived = derivedKernelOf(*figure);
  const auto takes = [&] { return evaluateDerived(derived, f, p, q, pdot, qdot); };
  const auto reset = [&] {
    f.gridDamping = 3.0;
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
    f.gridDamping = bad;
    EXPECT_FALSE(takes());
  }
}

// Picked by the model's fingerprint: any constant changed, even in its last bit, a body moved,
// or another gravity, and the data path runs; the summary names the kernel that ran.
TEST_F(DerivedKernel, IsChosenOnlyForTheModelItWasDerivedFrom) {
  EXPECT_EQ(chooseKernel(*figure, Kernel::kSpecialised), Kernel::kSpecialised);
  EXPECT_EQ(chooseKernel(*figure, Kernel::kGeneric), Kernel::kGeneric);
  EXPECT_EQ(kernelName(*figure, Kernel::kSpecialised), "derived (built-in figure)");
  EXPECT_EQ(kernelName(*figure, Kernel::kGeneric), "generic");
  Model changed = *figure;
  changed.bodies[kLeftHand].mass = std::nextafter(changed.bodies[kLeftHand].mass, 1.0);
  Model moved = *figure;
  moved.bodies[kRightFoot].jointFrame.depth = 0.1;
  Model heavier = *figure;
  heavier.gravity[1] = -9.81;
  Model stiffer = *figure;
  stiffer.bodies[kRightHand].stiffness = 11.0;
  for (const Model* other : {&changed, &moved, &heavier, &stiffer}) {
    EXPECT_EQ(derivedKernelOf(*other), -1);
    EXPECT_EQ(chooseKernel(*other, Kernel::kSpecialised), Kernel::kGeneric);
    EXPECT_EQ(kernelName(*other, Kernel::kSpecialised), "generic");
    EXPECT_EQ(makeStepper(1, *other)->kernel(), Kernel::kGeneric);
  }
}

}  // namespace
