// The evaluation of any model: chains placed anywhere in their parents' planes against
// Hamilton's equations of their Lagrangian, written here; the built-in figure stepped by the pool
// as the scalar path steps it.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <type_traits>
#include <vector>

#include "dynamics/evaluation.h"
#include "dynamics/momenta.h"
#include "dynamics/time_step.h"
#include "figure_fixture.h"
#include "reference.h"
#include "stepping/stepping_pool.h"

namespace {

using AnyModel = FigureTest;

// A chain of bodies in the plane, each placed in the one before it (the first in the World) at
// (x, y) turned by yaw, some turning about -z; point masses m at (a, b) of their frames with an
// inertia j about it.
struct Chain {
  std::vector<double> x, y, yaw, m, a, b, j;
  std::vector<bool> flipped;

  static Chain random(int n, Random& rnd, bool anywhere) {
    Chain c;
    for (int i = 0; i < n; ++i) {
      c.x.push_back(i == 0 ? 0.0 : rnd.uniform(0.3, 1.2));
      c.y.push_back(anywhere ? rnd.uniform(-0.5, 0.5) : 0.0);
      c.yaw.push_back(anywhere ? rnd.uniform(-1.5, 1.5) : 0.0);
      c.flipped.push_back(anywhere && rnd.uniform() > 0.0);
      c.m.push_back(rnd.uniform(0.2, 2.0));
      c.a.push_back(rnd.uniform(0.1, 1.0));
      c.b.push_back(rnd.uniform(-0.3, 0.3));
      c.j.push_back(rnd.uniform(0.01, 0.1));
    }
    return c;
  }
  int count() const { return static_cast<int>(m.size()); }

  ModelDescription description() const {
    ModelDescription d;
    for (int i = 0; i < count(); ++i) {
      BodyDescription body;
      body.parent = i - 1;
      body.x = x[i];
      body.y = y[i];
      body.setYaw(yaw[i]);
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
  void place(const std::vector<double>& q, std::vector<double>& angle,
             std::vector<std::array<double, 2>>& centre) const {
    double ox = 0.0, oy = 0.0, heading = 0.0, sign = 1.0;  // the parent's frame
    angle.resize(q.size());
    centre.resize(q.size());
    for (int i = 0; i < count(); ++i) {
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

// The mass matrix of a chain at q, M = sum m Jc^T Jc + j Ja^T Ja, the Jacobians of each centre
// of mass and angle by central differences of the placement written above; and V = sum m g y.
std::vector<std::vector<double>> massMatrix(const Chain& chain, const std::vector<double>& q) {
  const int n = chain.count();
  const double h = 1e-6;
  std::vector<std::vector<std::array<double, 3>>> J(n, std::vector<std::array<double, 3>>(n));
  for (int k = 0; k < n; ++k) {
    std::vector<double> qa = q, qb = q, angA, angB;
    std::vector<std::array<double, 2>> cA, cB;
    qa[k] += h, qb[k] -= h;
    chain.place(qa, angA, cA), chain.place(qb, angB, cB);
    for (int i = 0; i < n; ++i) {
      J[i][k] = {(cA[i][0] - cB[i][0]) / (2 * h), (cA[i][1] - cB[i][1]) / (2 * h),
                 (angA[i] - angB[i]) / (2 * h)};
    }
  }
  std::vector<std::vector<double>> M(n, std::vector<double>(n, 0.0));
  for (int k = 0; k < n; ++k) {
    for (int l = 0; l < n; ++l) {
      for (int i = 0; i < n; ++i) {
        M[k][l] += chain.m[i] * (J[i][k][0] * J[i][l][0] + J[i][k][1] * J[i][l][1]) +
                   chain.j[i] * J[i][k][2] * J[i][l][2];
      }
    }
  }
  return M;
}

double potential(const Chain& chain, const std::vector<double>& q) {
  std::vector<double> angle;
  std::vector<std::array<double, 2>> centre;
  chain.place(q, angle, centre);
  double v = 0.0;
  for (int i = 0; i < chain.count(); ++i) v += chain.m[i] * 9.80665 * centre[i][1];
  return v;
}

// Chains of 2 to 20 bodies, placed anywhere or on their parents' x axes, follow Hamilton's
// equations of their Lagrangian, written here: qdot = M^-1 p, and pdot = -dH/dq with
// H = p^T M^-1 p / 2 + V (by central differences of H), gravity alone at rest; and the momenta of
// the velocities are p again.
TEST(AnyModelEvaluation, ChainsFollowHamiltonsEquations) {
  buildSineTable(kSineTableSize);
  Random rnd;
  for (const int n : {2, 5, 20}) {
    for (const bool anywhere : {true, false}) {
      SCOPED_TRACE(std::to_string(n) + (anywhere ? " bodies placed anywhere" : " bodies"));
      const Chain chain = Chain::random(n, rnd, anywhere);
      Model tree;
      std::string error;
      ASSERT_TRUE(modelOf(chain.description(), tree, error)) << error;
      WorkspaceT<double> ws(n);
      ForcingT<double> forcing(n);
      std::vector<double> q(n), p(n), pdot(n), qdot(n);
      for (int k = 0; k < n; ++k) q[k] = rnd.uniform(-3.0, 3.0), p[k] = rnd.uniform(-2.0, 2.0);
      const auto hamiltonian = [&](const std::vector<double>& at) {
        const std::vector<double> v = solve(massMatrix(chain, at), p);
        double t = 0.0;
        for (int k = 0; k < n; ++k) t += 0.5 * p[k] * v[k];
        return t + potential(chain, at);
      };
      // The table's sines are within 6.3e-6 rad of the angle's, an error that accumulates along
      // the chain, and the differences of differences lose some more: about 1e-4 a body.
      const double tolerance = 1e-4 * n;
      evaluateDynamics(tree, ws, forcing, p.data(), q.data(), pdot.data(), qdot.data());
      const std::vector<double> velocity = solve(massMatrix(chain, q), p);
      for (int k = 0; k < n; ++k) {
        std::vector<double> qa = q, qb = q;
        const double h = 1e-4;
        qa[k] += h, qb[k] -= h;
        const double rate = -(hamiltonian(qa) - hamiltonian(qb)) / (2 * h);
        EXPECT_NEAR(qdot[k], velocity[k], tolerance * (1.0 + std::fabs(velocity[k]))) << k;
        EXPECT_NEAR(pdot[k], rate, tolerance * (1.0 + std::fabs(rate))) << k;
      }
      std::vector<double> back(n);
      computeMomenta(tree, ws, back.data(), q.data(), qdot.data());
      for (int k = 0; k < n; ++k) EXPECT_NEAR(back[k], p[k], 1e-9 * (1.0 + std::fabs(p[k]))) << k;
    }
  }
}

}  // namespace

namespace {

// The figure, stepped by the pool at every width and thread count with either kernel, takes the
// one-figure scalar steps bit for bit, the keys changing on the way.
TEST_F(AnyModel, ThePoolStepsTheFigureAsTheScalarPathDoesWithEitherKernel) {
  const Model& tree = *model;
  const int side = 7, figures = side * side, steps = 30;
  std::vector<double> p0(figures * kJointCount), q0(figures * kJointCount);
  Random rnd;
  for (size_t i = 0; i < q0.size(); ++i) {
    q0[i] = rnd.uniform(-2.0, 2.0);
    p0[i] = rnd.uniform(-5.0, 5.0);
  }
  const auto flagsAt = [](int step) {
    return ForcingFlags{step < 15 ? 0 : 1, step < 10 ? 0 : step < 20 ? -1 : 1};
  };
  std::vector<double> pRef = p0, qRef = q0;
  // The reference: the one-figure step on the scalar path.
  for (int step = 0; step < steps; ++step) {
    const ForcingFlags flags = flagsAt(step);
    for (int f = 0; f < figures; ++f) {
      stepFigure(*model, *ws, *forcing, &pRef[f * kJointCount], &qRef[f * kJointCount],
                 flags.verticalMode, flags.horizontalDirection, f / side, f % side);
    }
  }
  for (const Kernel kernel : {Kernel::kGeneric, Kernel::kSpecialised}) {
    for (int lanes : {1, 2, 4, 8}) {
      if (!lanesSupported(lanes)) continue;
      for (int threads : {1, 3}) {
        SteppingPool pool(lanes, threads, kernel, 2, tree);
        std::vector<double> p = p0, q = q0;
        for (int step = 0; step < steps; ++step) {
          pool.step({p.data(), q.data(), figures, side}, flagsAt(step));
        }
        int differing = 0;
        for (size_t i = 0; i < p.size(); ++i) {
          differing += !sameBits(p[i], pRef[i]) + !sameBits(q[i], qRef[i]);
        }
        EXPECT_EQ(differing, 0) << lanes << " lanes, " << threads << " threads";
        if (kernel == Kernel::kSpecialised) {
          EXPECT_GT(pool.derivedEvaluations(), 0);
        }
      }
    }
  }
}

}  // namespace
