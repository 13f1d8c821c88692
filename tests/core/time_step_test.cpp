#include "dynamics/time_step.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "dynamics/controller.h"
#include "dynamics/evaluation.h"
#include "figure_fixture.h"

namespace {

using TimeStepTest = FigureTest;

// The scheme over the figure's thirteen joints.
template <typename Evaluate>
void integrateStep(double* p, double* q, Evaluate&& evaluate) {
  double scratch[8 * kJointCount];
  ::integrateStep(kJointCount, p, q, scratch, evaluate);
}

TEST(IntegrateStep, ConstantRatesAdvanceByTwiceTheStep) {
  double p[kJointCount], q[kJointCount];
  for (int k = 0; k < kJointCount; ++k) {
    p[k] = k;
    q[k] = -k;
  }
  integrateStep(p, q, [](const double*, const double*, double* pdot, double* qdot) {
    for (int k = 0; k < kJointCount; ++k) {
      pdot[k] = 3.0;
      qdot[k] = -0.5;
    }
  });
  for (int k = 0; k < kJointCount; ++k) {
    EXPECT_NEAR(p[k], k + 2 * kTimeStep * 3.0, 1e-14);
    EXPECT_NEAR(q[k], -k + 2 * kTimeStep * -0.5, 1e-14);
  }
}

TEST(IntegrateStep, EvaluatesAtTheStateThePredictionAndTheHeunResult) {
  // Rates equal to the state (pdot = p, qdot = 2 q) show which state each evaluation saw.
  std::vector<double> seen;
  double p[kJointCount] = {1.0}, q[kJointCount] = {1.0};
  integrateStep(p, q, [&](const double* pIn, const double* qIn, double* pdot, double* qdot) {
    seen.push_back(pIn[0]);
    for (int k = 0; k < kJointCount; ++k) {
      pdot[k] = pIn[k];
      qdot[k] = 2.0 * qIn[k];
    }
  });
  const double dt = kTimeStep;
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], 1.0);
  EXPECT_EQ(seen[1], dt * 1.0 + 1.0);  // Euler prediction
  const double heun = (seen[1] + seen[0]) * dt * 0.5 + 1.0;
  EXPECT_EQ(seen[2], heun);                                // Heun result
  EXPECT_EQ(p[0], (seen[2] + seen[1]) * dt * 0.5 + heun);  // rate 2 used twice
}

TEST_F(TimeStepTest, AStateAtRestStaysExactly) {
  // At the targets, without gravity or forcing, every rate is zero.
  Model weightless = *model;
  weightless.gravity = {{0, 0, 0, 0, 0, 0}};
  const double* target = kPostureTarget;
  double p[kJointCount] = {}, q[kJointCount];
  for (int k = 0; k < kJointCount; ++k) q[k] = target[k];
  for (int n = 0; n < 10; ++n) stepFigure(weightless, *ws, *forcing, p, q, 2, 0, 0, 0);
  for (int k = 0; k < kJointCount; ++k) {
    EXPECT_EQ(p[k], 0.0);
    EXPECT_EQ(q[k], target[k]);
  }
}

TEST_F(TimeStepTest, FiguresWithEqualGridSumsFollowTheSameTrajectory) {
  double pa[kJointCount] = {}, qa[kJointCount] = {-1.57};
  double pb[kJointCount] = {}, qb[kJointCount] = {-1.57};
  double pc[kJointCount] = {}, qc[kJointCount] = {-1.57};
  for (int n = 0; n < 500; ++n) {
    const int mode = (n / 100) % 2, direction = (n / 70) % 3 - 1;
    stepFigure(*model, *ws, *forcing, pa, qa, mode, direction, 2, 7);
    stepFigure(*model, *ws, *forcing, pb, qb, mode, direction, 6, 3);
    stepFigure(*model, *ws, *forcing, pc, qc, mode, direction, 6, 4);
  }
  for (int k = 0; k < kJointCount; ++k) {
    EXPECT_EQ(pa[k], pb[k]);
    EXPECT_EQ(qa[k], qb[k]);
  }
  EXPECT_NE(qa[kTorso], qc[kTorso]);  // a different torso damping gives another motion
}

// With a constant force (pdot = a) the momentum grows by 2 dt a in a step and the angle, whose
// rate is the momentum, by 2 dt p + 1.5 dt^2 a: the weights dt/2, dt, dt/2 of the three rates,
// against the exact 2 dt p + 2 dt^2 a over the same span.
TEST(IntegrateStep, AConstantForceGivesTheSchemesWeights) {
  const double a = 3.0, p0 = 0.25, dt = kTimeStep;
  double p[kJointCount] = {p0}, q[kJointCount] = {};
  integrateStep(p, q, [&](const double* pIn, const double*, double* pdot, double* qdot) {
    for (int k = 0; k < kJointCount; ++k) {
      pdot[k] = a;
      qdot[k] = pIn[k];
    }
  });
  EXPECT_NEAR(p[0], p0 + 2.0 * dt * a, 1e-15);
  EXPECT_NEAR(q[0], 2.0 * dt * p0 + 1.5 * dt * dt * a, 1e-15);
}

}  // namespace
