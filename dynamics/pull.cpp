#include "dynamics/pull.h"

#include <cmath>
#include <limits>

#include "dynamics/evaluation.h"
#include "dynamics/time_step.h"
#include "model/drawn_figure.h"
#include "numerics/exact_sine.h"

DrawnChain drawnChain(const double* q, const Grab& grab, double originX, double originY) {
  DrawnChain chain;
  // The joints from the grabbed body up to the root, then turned root first.
  int32_t upward[kMaxChainJoints];
  int32_t count = 0;
  for (int b = grab.body; b != kWorld; b = kParent[b]) upward[count++] = b;
  chain.count = count;
  for (int32_t n = 0; n < count; ++n) chain.joints[n] = upward[count - 1 - n];

  DrawnFrame frame;
  frame.translate(originX, originY);
  for (int32_t n = 0; n < count; ++n) {
    const int32_t j = chain.joints[n];
    if (const ChainLink* link = linkOf(j)) frame.translate(link->x, link->y);
    chain.jointX[n] = frame.e;
    chain.jointY[n] = frame.f;
    double sine = 0.0, cosine = 0.0;
    portableSinCos(q[j], sine, cosine);
    frame.rotate(sine, cosine);
  }
  frame.toScene(grab.x, grab.y, chain.pointX, chain.pointY);
  return chain;
}

PullJacobian pullJacobian(const DrawnChain& chain) {
  PullJacobian jacobian;
  for (int32_t n = 0; n < chain.count; ++n) {
    const int32_t j = chain.joints[n];
    jacobian.x[j] = -(chain.pointY - chain.jointY[n]);
    jacobian.y[j] = chain.pointX - chain.jointX[n];
  }
  return jacobian;
}

bool pullLaw(const PointMotion& point, double weight, double headroom, double targetX,
             double targetY, double& fx, double& fy) {
  fx = fy = 0.0;
  const double axx = point.axx, axy = point.axy, ayx = point.ayx, ayy = point.ayy;
  const double vx = point.vx, vy = point.vy;
  // The effective mass in the direction that the point moves most easily: the smallest, so
  // that in no direction does the spring act faster than w.
  const double mean = (axx + ayy) * 0.5, half = (axx - ayy) * 0.5, shear = (axy + ayx) * 0.5;
  const double largest = mean + std::sqrt(half * half + shear * shear);
  if (!(largest > 0.0) || !std::isfinite(largest)) return false;  // a point on the pivot
  const double mass = 1.0 / largest;

  // u = (w / 2 z) (T - P), the speed that the spring asks of the point, at most kPullTopSpeed;
  // F = 2 z w m (u - v_P).
  const double w = kPullFrequency, gain = 2.0 * kPullDampingRatio * w;
  double ux = w / (2.0 * kPullDampingRatio) * (targetX - point.x);
  double uy = w / (2.0 * kPullDampingRatio) * (targetY - point.y);
  const double speed = std::sqrt(ux * ux + uy * uy);
  if (speed > kPullTopSpeed) {
    ux = ux * (kPullTopSpeed / speed);
    uy = uy * (kPullTopSpeed / speed);
  }
  double forceX = mass * gain * (ux - vx);
  double forceY = mass * gain * (uy - vy);

  // The energy that the step's impulse h tau adds, dT(s F) = s a + s^2 b, at most the step's
  // allowance E: else F is shortened by the s in [0, 1) where s a + s^2 b = E, the root taken in
  // the form that does not cancel.
  const double h = kPhysicsPerStep;
  const double a = h * (vx * forceX + vy * forceY);
  const double b =
      0.5 * h * h *
      (forceX * (axx * forceX + axy * forceY) + forceY * (ayx * forceX + ayy * forceY));
  const double allowance = std::fmax(std::fmin(kPullStepLift * weight, headroom), 0.0);
  if (a + b > allowance) {
    const double root = std::sqrt(a * a + 4.0 * b * allowance);
    const double s = a > 0.0 ? 2.0 * allowance / (a + root) : (root - a) / (2.0 * b);
    forceX = forceX * s;
    forceY = forceY * s;
  }
  if (!std::isfinite(forceX) || !std::isfinite(forceY)) return false;
  fx = forceX;
  fy = forceY;
  return true;
}

HeldFigure pullForce(const Model& model, int64_t figure, const DrawnChain& chain,
                     const PullJacobian& jacobian, const double* mx, const double* my,
                     const double* p, double targetX, double targetY) {
  HeldFigure held;
  held.figure = figure;
  held.jointCount = chain.count;
  for (int32_t n = 0; n < chain.count; ++n) held.joints[n] = chain.joints[n];

  // v_P = J M^-1 p = (M^-1 jx . p, M^-1 jy . p), M being symmetric; A = J M^-1 J^T.
  PointMotion point;
  point.x = chain.pointX;
  point.y = chain.pointY;
  for (int k = 0; k < kJointCount; ++k) {
    point.vx = point.vx + mx[k] * p[k];
    point.vy = point.vy + my[k] * p[k];
  }
  for (int32_t n = 0; n < chain.count; ++n) {
    const int32_t j = chain.joints[n];
    point.axx = point.axx + jacobian.x[j] * mx[j];
    point.axy = point.axy + jacobian.x[j] * my[j];
    point.ayx = point.ayx + jacobian.y[j] * mx[j];
    point.ayy = point.ayy + jacobian.y[j] * my[j];
  }
  double figureMass = 0.0;
  for (const Body& body : model.body) figureMass = figureMass + body.mass;
  double fx = 0.0, fy = 0.0;
  const double unbounded = std::numeric_limits<double>::infinity();
  if (!pullLaw(point, figureMass * gravityOf(model.gravity), unbounded, targetX, targetY, fx, fy)) {
    return held;
  }

  // tau_j = ((P - O_j) x F)_z = J_j . F.
  held.forceX = fx;
  held.forceY = fy;
  for (int32_t n = 0; n < chain.count; ++n) {
    const int32_t j = chain.joints[n];
    held.torque[n] = jacobian.y[j] * fy + jacobian.x[j] * fx;
  }
  return held;
}

double gravityOf(const SpatialVector& gravity) {
  return std::sqrt(gravity[0] * gravity[0] + gravity[1] * gravity[1] + gravity[2] * gravity[2]);
}
