// The figure's momenta and gravity torques against a planar model written out here from
// first principles: positions by plane kinematics, momenta as the derivatives of the kinetic
// energy, gravity torques as the derivatives of the potential energy. The tree is spelled
// out below on its own, so a wrong parent anywhere in the recursions shows. Both sides use
// exact sines, so they agree to rounding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "dynamics/controller.h"
#include "dynamics/evaluation.h"
#include "dynamics/momenta.h"
#include "figure_fixture.h"
#include "tests/exact_sine.h"

namespace {

using Physics = FigureTest;

// Torso; then four chains of three hanging from it.
constexpr int kHangsFrom[kJointCount] = {-1, 0, 1, 2, 0, 4, 5, 0, 7, 8, 0, 10, 11};

bool isAncestorOrSelf(int a, int b) {
  for (; b >= 0; b = kHangsFrom[b]) {
    if (b == a) return true;
  }
  return false;
}

struct Point {
  double x, y;
};

// The figure placed by angles q: each body's joint origin, centre of mass and orientation
// (cosine, sine).
struct Placement {
  Point origin[kJointCount], centre[kJointCount];
  double c[kJointCount], s[kJointCount];

  Placement(const Model& model, const double* q) {
    for (int b = 0; b < kJointCount; ++b) {
      const int a = kHangsFrom[b];
      const double pc = a < 0 ? 1.0 : c[a], ps = a < 0 ? 0.0 : s[a];
      const double off = model.bodies[b].jointFrame.offsetX;
      const Point base = a < 0 ? Point{0.0, 0.0} : origin[a];
      origin[b] = {base.x + pc * off, base.y + ps * off};
      const double jc = std::cos(q[b]), js = std::sin(q[b]);
      c[b] = pc * jc - ps * js;
      s[b] = ps * jc + pc * js;
      const Vec3& com = model.bodies[b].centreOfMass;
      centre[b] = {origin[b].x + c[b] * com.x - s[b] * com.y,
                   origin[b].y + s[b] * com.x + c[b] * com.y};
    }
  }
};

// z x (point - origin of joint a): how the point moves per unit rate of joint a.
Point lever(const Placement& at, int a, Point point) {
  return {-(point.y - at.origin[a].y), point.x - at.origin[a].x};
}

// p_k = dT/dqdot_k with T = sum of 1/2 m |v_c|^2 + 1/2 Izz_c w^2 over the bodies.
void planarMomenta(const Model& model, const double* q, const double* qdot, double* p) {
  const Placement at(model, q);
  for (int k = 0; k < kJointCount; ++k) p[k] = 0.0;
  for (int b = 0; b < kJointCount; ++b) {
    const Body& body = model.bodies[b];
    Point v{0.0, 0.0};
    double w = 0.0;
    for (int a = 0; a < kJointCount; ++a) {
      if (!isAncestorOrSelf(a, b)) continue;
      const Point l = lever(at, a, at.centre[b]);
      v.x += qdot[a] * l.x;
      v.y += qdot[a] * l.y;
      w += qdot[a];
    }
    const double r2 =
        body.centreOfMass.x * body.centreOfMass.x + body.centreOfMass.y * body.centreOfMass.y;
    const double izzCentre = body.rotInertia.zz - body.mass * r2;
    for (int k = 0; k < kJointCount; ++k) {
      if (!isAncestorOrSelf(k, b)) continue;
      const Point l = lever(at, k, at.centre[b]);
      p[k] += body.mass * (v.x * l.x + v.y * l.y) + izzCentre * w;
    }
  }
}

// Q_k = -dV/dq_k with V = -sum of m g . c over the bodies.
void gravityTorques(const Model& model, const double* q, double* torque) {
  const Placement at(model, q);
  const double gx = model.gravity[0], gy = model.gravity[1];
  for (int k = 0; k < kJointCount; ++k) {
    torque[k] = 0.0;
    for (int b = 0; b < kJointCount; ++b) {
      if (!isAncestorOrSelf(k, b)) continue;
      const Point l = lever(at, k, at.centre[b]);
      torque[k] += model.bodies[b].mass * (gx * l.x + gy * l.y);
    }
  }
}

double largest(const double* v) {
  double m = 0.0;
  for (int k = 0; k < kJointCount; ++k) m = std::max(m, std::abs(v[k]));
  return m;
}

TEST_F(Physics, MomentaAreTheDerivativesOfTheKineticEnergy) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> angle(-3.0, 3.0), rate(-4.0, 4.0);
  for (int trial = 0; trial < 40; ++trial) {
    double q[kJointCount], qdot[kJointCount], p[kJointCount], expected[kJointCount];
    for (int k = 0; k < kJointCount; ++k) {
      q[k] = angle(rng);
      qdot[k] = rate(rng);
    }
    exactMomenta(*model, q, qdot, p);
    planarMomenta(*model, q, qdot, expected);
    const double tolerance = 1e-12 * (1.0 + largest(expected));
    for (int k = 0; k < kJointCount; ++k) EXPECT_NEAR(p[k], expected[k], tolerance) << k;

    // The evaluation turns those momenta back into the same joint rates.
    double pdot[kJointCount], back[kJointCount];
    exactEvaluation(*model, *forcing, expected, q, pdot, back);
    for (int k = 0; k < kJointCount; ++k) EXPECT_NEAR(back[k], qdot[k], 1e-10) << k;
  }
}

TEST_F(Physics, AtRestTheMomentumRatesAreGravityAndThePostureTorques) {
  std::mt19937_64 rng(12);
  std::uniform_real_distribution<double> angle(-3.0, 3.0);
  for (int trial = 0; trial < 40; ++trial) {
    double q[kJointCount], p[kJointCount] = {}, zero[kJointCount] = {};
    for (double& a : q) a = angle(rng);
    double pdot[kJointCount], qdot[kJointCount], gravity[kJointCount], posture[kJointCount];
    exactEvaluation(*model, *forcing, p, q, pdot, qdot);
    gravityTorques(*model, q, gravity);
    postureTorques(*model, *forcing, posture, zero, q);
    for (int k = 0; k < kJointCount; ++k) {
      EXPECT_EQ(qdot[k], 0.0);
      EXPECT_NEAR(pdot[k], gravity[k] + posture[k], 1e-11 * (1.0 + std::abs(pdot[k]))) << k;
    }
  }
}

}  // namespace
