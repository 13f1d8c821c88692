// The pull on a held figure (dynamics/pull.h), checked against quantities formed another way:
// the drawn point's Jacobian by finite differences of a composition written here with the C
// library's sine, the mass matrix column by column from the momentum conversion and solved
// densely.
#include "dynamics/pull.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "dynamics/evaluation.h"
#include "dynamics/momenta.h"
#include "figure_fixture.h"
#include "model/drawn_figure.h"
#include "numerics/exact_sine.h"
#include "reference.h"
#include "stepping/held_pull.h"
#include "tests/figure_pull.h"

namespace {

using Joints = std::array<double, kJointCount>;
constexpr double kOriginX = kPulledOriginX, kOriginY = kPulledOriginY;

// The drawn point of a grab for angles q, composed here: the pivot, then per joint of the chain
// its link's offset and its rotation, as 2 by 2 matrices with std::sin and std::cos.
std::array<double, 2> drawnPointHere(const Joints& q, const Grab& grab) {
  int chain[kJointCount], count = 0;
  for (int b = grab.body; b != kWorld; b = kParent[b]) chain[count++] = b;
  double x = kOriginX, y = kOriginY, angle = 0.0;
  for (int n = count - 1; n >= 0; --n) {
    const int j = chain[n];
    if (const ChainLink* link = linkOf(j)) {
      const double lx = link->x, ly = link->y;
      x += std::cos(angle) * lx - std::sin(angle) * ly;
      y += std::sin(angle) * lx + std::cos(angle) * ly;
    }
    angle += q[j];
  }
  return {x + std::cos(angle) * grab.x - std::sin(angle) * grab.y,
          y + std::sin(angle) * grab.x + std::cos(angle) * grab.y};
}

// dP/dq_j by central differences.
std::array<double, 2> jacobianColumn(const Joints& q, const Grab& grab, int j) {
  constexpr double h = 1e-6;
  Joints up = q, down = q;
  up[j] += h;
  down[j] -= h;
  const auto a = drawnPointHere(up, grab), b = drawnPointHere(down, grab);
  return {(a[0] - b[0]) / (2 * h), (a[1] - b[1]) / (2 * h)};
}

class PullTest : public FigureTest {
 protected:
  // M^-1 v, with M formed column by column (p = M e_k) and solved by Gaussian elimination.
  Joints solveMass(const Joints& q, const Joints& v) {
    double m[kJointCount][kJointCount + 1];
    for (int k = 0; k < kJointCount; ++k) {
      Joints e{}, column{};
      e[k] = 1.0;
      computeMomenta(*model, *ws, column.data(), q.data(), e.data());
      for (int i = 0; i < kJointCount; ++i) m[i][k] = column[i];
    }
    for (int i = 0; i < kJointCount; ++i) m[i][kJointCount] = v[i];
    for (int c = 0; c < kJointCount; ++c) {
      int pivot = c;
      for (int r = c + 1; r < kJointCount; ++r) {
        if (std::fabs(m[r][c]) > std::fabs(m[pivot][c])) pivot = r;
      }
      for (int k = 0; k <= kJointCount; ++k) std::swap(m[c][k], m[pivot][k]);
      for (int r = 0; r < kJointCount; ++r) {
        if (r == c) continue;
        const double f = m[r][c] / m[c][c];
        for (int k = c; k <= kJointCount; ++k) m[r][k] -= f * m[c][k];
      }
    }
    Joints x;
    for (int i = 0; i < kJointCount; ++i) x[i] = m[i][kJointCount] / m[i][i];
    return x;
  }

  // 1 / the largest eigenvalue of J M^-1 J^T, from the finite-difference Jacobian and the dense
  // solve.
  double effectiveMass(const Joints& q, const Grab& grab) {
    Joints jx{}, jy{};
    for (int b = grab.body; b != kWorld; b = kParent[b]) {
      const auto column = jacobianColumn(q, grab, b);
      jx[b] = column[0];
      jy[b] = column[1];
    }
    const Joints mx = solveMass(q, jx), my = solveMass(q, jy);
    double a[2][2] = {};
    for (int k = 0; k < kJointCount; ++k) {
      a[0][0] += jx[k] * mx[k], a[0][1] += jx[k] * my[k];
      a[1][0] += jy[k] * mx[k], a[1][1] += jy[k] * my[k];
    }
    return 1.0 / ((a[0][0] + a[1][1]) / 2 +
                  std::sqrt(std::pow((a[0][0] - a[1][1]) / 2, 2) + a[0][1] * a[1][0]));
  }

  Joints randomJoints(double scale) {
    Joints v;
    for (double& x : v) x = rnd.uniform(-scale, scale);
    return v;
  }

  HeldFigure pull(const Joints& p, const Joints& q, const Grab& grab, double tx, double ty) {
    return figurePull(*figure, p.data(), q.data(), grab, tx, ty);
  }

  Random rnd;
};

// Grabs on every body, at points inside and outside its picture's middle.
std::vector<Grab> grabs() {
  std::vector<Grab> all;
  for (int b = 0; b < kJointCount; ++b) all.push_back({0, b, 0.3 + 0.1 * b, 0.25 - 0.05 * b});
  return all;
}

// tau_j = J_j . F: the torques do the force's virtual work along the drawn point's motion,
// whatever the force came out as.
TEST_F(PullTest, TorquesAreTheForcesWorkAlongTheDrawnPointsMotion) {
  for (int trial = 0; trial < 10; ++trial) {
    const Joints q = randomJoints(2.0), p = randomJoints(3.0);
    for (const Grab& grab : grabs()) {
      SCOPED_TRACE(testing::Message() << "trial " << trial << ", body " << grab.body);
      const HeldFigure held = pull(p, q, grab, kOriginX + 2.0, kOriginY - 1.0);
      ASSERT_GT(held.jointCount, 0);
      EXPECT_EQ(held.joints[held.jointCount - 1], grab.body);
      EXPECT_EQ(held.joints[0], kTorso);
      double scale = 0.0;
      for (int n = 0; n < held.jointCount; ++n) scale = std::max(scale, std::fabs(held.torque[n]));
      for (int n = 0; n < held.jointCount; ++n) {
        const auto column = jacobianColumn(q, grab, held.joints[n]);
        const double expected = column[0] * held.forceX + column[1] * held.forceY;
        EXPECT_NEAR(held.torque[n], expected, 1e-6 * scale) << "joint " << held.joints[n];
      }
    }
  }
}

// At rest the force is the spring's: m w^2 (T - P), with 1 / m the largest eigenvalue of
// J M^-1 J^T formed densely; and moving, the damping: -2 z w m v_P with v_P = J M^-1 p.
TEST_F(PullTest, ForceIsTheEffectiveMassTimesTheSpringAndTheDamping) {
  for (int trial = 0; trial < 10; ++trial) {
    const Joints q = randomJoints(2.0), p = randomJoints(1.0);
    for (const Grab& grab : grabs()) {
      SCOPED_TRACE(testing::Message() << "trial " << trial << ", body " << grab.body);
      // A = J M^-1 J^T from the dense solve.
      Joints jx{}, jy{};
      for (int b = grab.body; b != kWorld; b = kParent[b]) {
        const auto column = jacobianColumn(q, grab, b);
        jx[b] = column[0];
        jy[b] = column[1];
      }
      const Joints mx = solveMass(q, jx), my = solveMass(q, jy), qdot = solveMass(q, p);
      double a[2][2] = {}, v[2] = {};
      for (int k = 0; k < kJointCount; ++k) {
        a[0][0] += jx[k] * mx[k], a[0][1] += jx[k] * my[k];
        a[1][0] += jy[k] * mx[k], a[1][1] += jy[k] * my[k];
        v[0] += jx[k] * qdot[k], v[1] += jy[k] * qdot[k];
      }
      const double largest = (a[0][0] + a[1][1]) / 2 +
                             std::sqrt(std::pow((a[0][0] - a[1][1]) / 2, 2) + a[0][1] * a[1][0]);
      const double mass = 1.0 / largest, w = kPullFrequency, z = kPullDampingRatio;

      // A small stretch at rest: the spring alone, below the cap.
      const auto at = drawnPointHere(q, grab);
      const Joints still{};
      const HeldFigure spring = pull(still, q, grab, at[0] + 0.01, at[1] - 0.02);
      EXPECT_NEAR(spring.forceX, mass * w * w * 0.01, 1e-6 * mass * w * w * 0.02);
      EXPECT_NEAR(spring.forceY, -mass * w * w * 0.02, 1e-6 * mass * w * w * 0.02);

      // The pointer on the point, moving: the damping alone.
      const HeldFigure damped = pull(p, q, grab, at[0], at[1]);
      // (Braking never meets the step's allowance: the energy it adds is below zero.)
      const double size = std::hypot(v[0], v[1]) * 2 * z * w * mass;
      EXPECT_NEAR(damped.forceX, -2 * z * w * mass * v[0], 1e-6 * size);
      EXPECT_NEAR(damped.forceY, -2 * z * w * mass * v[1], 1e-6 * size);
    }
  }
}

// However far the pointer, the spring asks the point for kPullTopSpeed at most (at rest, the
// force 2 z w m kPullTopSpeed towards the pointer), and no step's pull adds more kinetic energy
// than its allowance: dT = h qdot . tau + h^2 / 2 tau . M^-1 tau, with M formed densely.
TEST_F(PullTest, AFarPointerAsksForTheTopSpeedAndAStepAddsAtMostItsAllowance) {
  double figureMass = 0.0;
  for (const Body& body : model->bodies) figureMass += body.mass;
  const double allowance = kPullStepLift * figureMass * 9.80665, h = 2 * 0.0105;
  int bound = 0, free = 0;
  for (int trial = 0; trial < 10; ++trial) {
    const Joints q = randomJoints(2.0), moving = randomJoints(3.0), still{};
    std::vector<Grab> all = grabs();
    for (int b : {kRightHand, kLeftHand, kRightFoot, kLeftFoot}) all.push_back({0, b, 3.0, 0.0});
    for (const Grab& grab : all) {
      for (const bool atRest : {true, false}) {
        const Joints& p = atRest ? still : moving;
        SCOPED_TRACE(testing::Message() << "trial " << trial << ", body " << grab.body);
        const auto at = drawnPointHere(q, grab);
        const double tx = at[0] + 300.0 * std::cos(trial), ty = at[1] - 300.0 * std::sin(trial);
        const HeldFigure held = pull(p, q, grab, tx, ty);
        Joints tau{};
        for (int n = 0; n < held.jointCount; ++n) tau[held.joints[n]] = held.torque[n];
        const Joints qdot = solveMass(q, p), image = solveMass(q, tau);
        double work = 0.0, kinetic = 0.0;
        for (int k = 0; k < kJointCount; ++k)
          work += qdot[k] * tau[k], kinetic += tau[k] * image[k];
        const double added = h * work + 0.5 * h * h * kinetic;
        EXPECT_LE(added, allowance * (1 + 1e-6));
        if (!atRest) continue;
        // At rest: towards the pointer; the top speed's force where the allowance leaves it.
        const double size = std::hypot(held.forceX, held.forceY);
        EXPECT_NEAR(held.forceX * (ty - at[1]) - held.forceY * (tx - at[0]), 0.0,
                    1e-9 * size * 300);
        EXPECT_GT(held.forceX * (tx - at[0]) + held.forceY * (ty - at[1]), 0.0);
        // The top speed's force, or shorter where that would add more than the allowance, and
        // then exactly the allowance.
        const double top =
            2 * kPullDampingRatio * kPullFrequency * effectiveMass(q, grab) * kPullTopSpeed;
        if (size < top * (1 - 1e-6)) {
          ++bound;
          EXPECT_NEAR(added, allowance, 1e-6 * allowance);
        } else {
          ++free;
          EXPECT_NEAR(size, top, 1e-6 * top);
        }
      }
    }
  }
  // Both cases were seen.
  EXPECT_GT(bound, 0);
  EXPECT_GT(free, 0);
}

// A point on the pivot has no lever: no force, no torque, nothing undefined.
TEST_F(PullTest, APointOnThePivotPullsNothing) {
  const Joints q = randomJoints(1.0), p = randomJoints(1.0);
  const HeldFigure held = pull(p, q, Grab{0, kTorso, 0.0, 0.0}, 10.0, 10.0);
  EXPECT_EQ(held.jointCount, 1);
  EXPECT_EQ(held.torque[0], 0.0);
}

// The sines and cosines of the drawn point are the same bits everywhere: close to the C
// library's, and exact where the answer is.
TEST(PortableSinCos, IsWithinAUnitOfTheLibraryAndExactAtZero) {
  Random rnd;
  for (int i = 0; i < 100000; ++i) {
    // Angles a figure reaches, and far beyond them.
    const double x = rnd.uniform(-8.0, 8.0) * (i % 2 ? 1.0 : 1e3);
    double s = 0.0, c = 0.0;
    portableSinCos(x, s, c);
    const double bound = std::fabs(x) <= 8.0 ? 4.5e-16 : 2e-16 * std::fabs(x) / 6.28;
    ASSERT_NEAR(s, std::sin(x), bound) << x;
    ASSERT_NEAR(c, std::cos(x), bound) << x;
  }
  double s = 1.0, c = 0.0;
  portableSinCos(0.0, s, c);
  EXPECT_EQ(s, 0.0);
  EXPECT_EQ(c, 1.0);
  portableSinCos(INFINITY, s, c);
  EXPECT_TRUE(std::isnan(s) && std::isnan(c));
}

// Every finite angle, of either sign and however large, gives a unit pair, odd in the sine and
// even in the cosine; infinities and NaN give NaN.
TEST(PortableSinCos, GivesAUnitPairForEveryFiniteAngle) {
  const double huge = std::numeric_limits<double>::max();
  for (double x : {9.0, 1e6, 4e15, 0x1p53 + 2.0, 1e17, 2.2e30, 1e300, huge}) {
    for (double sign : {1.0, -1.0}) {
      double s = 2.0, c = 2.0;
      portableSinCos(sign * x, s, c);
      EXPECT_NEAR(s * s + c * c, 1.0, 1e-15) << sign * x;
      double s1 = 2.0, c1 = 2.0;
      portableSinCos(x, s1, c1);
      EXPECT_TRUE(s == sign * s1 && c == c1) << sign * x;
    }
  }
  for (double x : {-huge * 2.0, huge * 2.0, std::nan("")}) {
    double s = 0.0, c = 0.0;
    portableSinCos(x, s, c);
    EXPECT_TRUE(std::isnan(s) && std::isnan(c)) << x;
  }
}

}  // namespace
