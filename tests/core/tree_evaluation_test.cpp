// The evaluation of a model whose tree is data: on the built-in figure, the bits of the figure's
// own evaluation, one figure or a pack of them; on a double pendulum placed anywhere in its
// parents' planes, the mass matrix and the gravity of its Lagrangian, written here.
#include "dynamics/tree_evaluation.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <type_traits>

#include "figure_fixture.h"
#include "reference.h"

namespace {

using TreeTest = FigureTest;

bool sameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Lane l of evaluateTree on packs of W figures against evaluateDynamics on figure l alone.
template <int W>
int differencesAtWidth(const Model& model, const TreeModel& tree, Random& rnd) {
  using P = std::conditional_t<W == 1, double, Pack<W>>;
  TreeWorkspaceT<P> ws(tree.count());
  TreeForcingT<P> forcing(tree.count());
  Workspace one;
  Forcing own;
  P p[kJointCount], q[kJointCount], pdot[kJointCount], qdot[kJointCount];
  double pl[W][kJointCount], ql[W][kJointCount];
  for (int l = 0; l < W; ++l) {
    setLane(forcing.gridDamping, l, rnd.uniform(3.0, 21.0));
    for (int k = 0; k < kJointCount; ++k) {
      pl[l][k] = rnd.uniform(-30.0, 30.0);
      ql[l][k] = rnd.uniform(-4.0, 4.0);
      setLane(p[k], l, pl[l][k]);
      setLane(q[k], l, ql[l][k]);
      setLane(forcing.externalTorque[k], l, k % 3 == 0 ? rnd.uniform(-100.0, 100.0) : 0.0);
    }
  }
  evaluateTree(tree, ws, forcing, p, q, pdot, qdot);
  int differing = 0;
  for (int l = 0; l < W; ++l) {
    own.torsoDamping = laneOf(forcing.gridDamping, l);
    for (int k = 0; k < kJointCount; ++k)
      own.externalTorque[k] = laneOf(forcing.externalTorque[k], l);
    double pd[kJointCount], qd[kJointCount];
    evaluateDynamics(model, one, own, pl[l], ql[l], pd, qd);
    for (int k = 0; k < kJointCount; ++k) {
      differing += !sameBits(laneOf(pdot[k], l), pd[k]) + !sameBits(laneOf(qdot[k], l), qd[k]);
    }
  }
  return differing;
}

TEST_F(TreeTest, OnTheFigureItGivesTheFiguresEvaluationBitForBitAtEveryWidth) {
  const TreeModel tree = humanoidTreeModel(*model);
  Random rnd;
  for (int trial = 0; trial < 50; ++trial) {
    EXPECT_EQ(differencesAtWidth<1>(*model, tree, rnd), 0) << trial;
    EXPECT_EQ(differencesAtWidth<2>(*model, tree, rnd), 0) << trial;
    EXPECT_EQ(differencesAtWidth<4>(*model, tree, rnd), 0) << trial;
    EXPECT_EQ(differencesAtWidth<8>(*model, tree, rnd), 0) << trial;
  }
}

// Two bodies in the plane, each placed in its parent (or the World) at (x, y) turned by yaw, the
// second turning about -z; point masses m at (a, b) of their frames with an inertia j about it.
struct Pendulum {
  std::array<double, 2> x = {0.3, 1.2}, y = {-0.2, 0.7}, yaw = {0.4, -1.1};
  std::array<bool, 2> flipped = {false, true};
  std::array<double, 2> m = {1.5, 0.7}, a = {0.8, 0.5}, b = {0.1, -0.3}, j = {0.05, 0.02};

  ModelDescription description() const {
    ModelDescription d;
    for (int i = 0; i < 2; ++i) {
      BodyDescription body;
      body.parent = i - 1;
      body.x = x[i];
      body.y = y[i];
      body.yaw = yaw[i];
      body.flipped = flipped[i];
      body.mass = m[i];
      body.centre[0] = a[i];
      body.centre[1] = b[i];
      body.inertia[0] = body.inertia[3] = 0.01;  // out of the plane: no part in the motion
      body.inertia[5] = j[i];
      d.bodies.push_back(body);
    }
    return d;
  }
  // Each body's angle in the World and its centre of mass, for joint angles q: a flipped
  // joint turns its body the other way, and flips what it carries (its y).
  void place(const std::array<double, 2>& q, std::array<double, 2>& angle,
             std::array<std::array<double, 2>, 2>& centre) const {
    double ox = 0.0, oy = 0.0, heading = 0.0, sign = 1.0;  // the parent's frame
    for (int i = 0; i < 2; ++i) {
      // The joint's origin in the parent's frame (whose y is flipped where the parent is).
      const double px = x[i], py = sign * y[i];
      ox += std::cos(heading) * px - std::sin(heading) * py;
      oy += std::sin(heading) * px + std::cos(heading) * py;
      heading += sign * yaw[i];
      if (flipped[i]) sign = -sign;
      heading += sign * q[i];
      angle[i] = heading;
      const double cx = a[i], cy = sign * b[i];
      centre[i] = {ox + std::cos(heading) * cx - std::sin(heading) * cy,
                   oy + std::sin(heading) * cx + std::cos(heading) * cy};
    }
  }
};

TEST(TreeEvaluation, ADoublePendulumPlacedAnywhereFollowsItsLagrangian) {
  buildSineTable(kSineTableSize);
  const Pendulum pendulum;
  TreeModel tree;
  std::string error;
  ASSERT_TRUE(treeModelOf(pendulum.description(), tree, error)) << error;
  ASSERT_TRUE(tree.bodies[0].placedAnywhere && tree.bodies[1].placedAnywhere);
  TreeWorkspaceT<double> ws(2);
  TreeForcingT<double> forcing(2);
  Random rnd;
  for (int trial = 0; trial < 20; ++trial) {
    const std::array<double, 2> q = {rnd.uniform(-3.0, 3.0), rnd.uniform(-3.0, 3.0)};
    // The Jacobians of both centres and angles, by central differences, and from them the
    // mass matrix M = sum m Jc^T Jc + j Ja^T Ja; V = sum m g y.
    double M[2][2] = {}, gravity[2] = {};
    const double h = 1e-6, g = 9.80665;
    for (int k = 0; k < 2; ++k) {
      for (int l = 0; l < 2; ++l) {
        double sum = 0.0;
        std::array<double, 2> qa = q, qb = q, qc = q, qd = q;
        qa[k] += h, qb[k] -= h, qc[l] += h, qd[l] -= h;
        std::array<double, 2> angA, angB, angC, angD;
        std::array<std::array<double, 2>, 2> cA, cB, cC, cD;
        pendulum.place(qa, angA, cA), pendulum.place(qb, angB, cB);
        pendulum.place(qc, angC, cC), pendulum.place(qd, angD, cD);
        for (int i = 0; i < 2; ++i) {
          for (int axis = 0; axis < 2; ++axis) {
            sum += pendulum.m[i] * (cA[i][axis] - cB[i][axis]) / (2 * h) *
                   (cC[i][axis] - cD[i][axis]) / (2 * h);
          }
          sum += pendulum.j[i] * (angA[i] - angB[i]) / (2 * h) * (angC[i] - angD[i]) / (2 * h);
        }
        M[k][l] = sum;
      }
      std::array<double, 2> qa = q, qb = q;
      qa[k] += h, qb[k] -= h;
      std::array<double, 2> ang;
      std::array<std::array<double, 2>, 2> cA, cB;
      pendulum.place(qa, ang, cA), pendulum.place(qb, ang, cB);
      for (int i = 0; i < 2; ++i) gravity[k] -= pendulum.m[i] * g * (cA[i][1] - cB[i][1]) / (2 * h);
    }
    // At rest the rates are the gravity's torques; with momenta p the velocities are M^-1 p.
    const double p[2] = {rnd.uniform(-2.0, 2.0), rnd.uniform(-2.0, 2.0)}, zero[2] = {};
    double pdot[2], qdot[2];
    evaluateTree(tree, ws, forcing, zero, q.data(), pdot, qdot);
    for (int k = 0; k < 2; ++k) EXPECT_NEAR(pdot[k], gravity[k], 1e-4) << trial << " " << k;
    evaluateTree(tree, ws, forcing, p, q.data(), pdot, qdot);
    const double det = M[0][0] * M[1][1] - M[0][1] * M[1][0];
    const double v0 = (M[1][1] * p[0] - M[0][1] * p[1]) / det;
    const double v1 = (M[0][0] * p[1] - M[1][0] * p[0]) / det;
    EXPECT_NEAR(qdot[0], v0, 1e-4 * (1 + std::fabs(v0))) << trial;
    EXPECT_NEAR(qdot[1], v1, 1e-4 * (1 + std::fabs(v1))) << trial;
  }
}

}  // namespace
