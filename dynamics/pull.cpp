#include "dynamics/pull.h"

#include <cmath>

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

HeldFigure pullForce(const Model& model, int64_t figure, const DrawnChain& chain,
                     const PullJacobian& jacobian, const double* mx, const double* my,
                     const double* p, double targetX, double targetY) {
  HeldFigure held;
  held.figure = figure;
  held.jointCount = chain.count;
  for (int32_t n = 0; n < chain.count; ++n) held.joints[n] = chain.joints[n];

  // v_P = J M^-1 p = (M^-1 jx . p, M^-1 jy . p), M being symmetric; A = J M^-1 J^T.
  double vx = 0.0, vy = 0.0, axx = 0.0, axy = 0.0, ayx = 0.0, ayy = 0.0;
  for (int k = 0; k < kJointCount; ++k) {
    vx = vx + mx[k] * p[k];
    vy = vy + my[k] * p[k];
  }
  for (int32_t n = 0; n < chain.count; ++n) {
    const int32_t j = chain.joints[n];
    axx = axx + jacobian.x[j] * mx[j];
    axy = axy + jacobian.x[j] * my[j];
    ayx = ayx + jacobian.y[j] * mx[j];
    ayy = ayy + jacobian.y[j] * my[j];
  }
  // The effective mass in the direction that the point moves most easily: the smallest, so
  // that in no direction does the spring act faster than w.
  const double mean = (axx + ayy) * 0.5, half = (axx - ayy) * 0.5, shear = (axy + ayx) * 0.5;
  const double largest = mean + std::sqrt(half * half + shear * shear);
  if (!(largest > 0.0) || !std::isfinite(largest)) return held;  // a point on the pivot
  const double mass = 1.0 / largest;

  // u = (w / 2 z) (T - P), the speed that the spring asks of the point, at most kPullTopSpeed;
  // F = 2 z w m (u - v_P).
  const double w = kPullFrequency, gain = 2.0 * kPullDampingRatio * w;
  double ux = w / (2.0 * kPullDampingRatio) * (targetX - chain.pointX);
  double uy = w / (2.0 * kPullDampingRatio) * (targetY - chain.pointY);
  const double speed = std::sqrt(ux * ux + uy * uy);
  if (speed > kPullTopSpeed) {
    ux = ux * (kPullTopSpeed / speed);
    uy = uy * (kPullTopSpeed / speed);
  }
  double fx = mass * gain * (ux - vx);
  double fy = mass * gain * (uy - vy);

  // The energy that the step's impulse h tau adds, dT(s F) = s a + s^2 b, at most the step's
  // allowance E: else F is shortened by the s in (0, 1) where s a + s^2 b = E, the root taken in
  // the form that does not cancel.
  const double h = kPhysicsPerStep;
  const double a = h * (vx * fx + vy * fy);
  const double b = 0.5 * h * h * (fx * (axx * fx + axy * fy) + fy * (ayx * fx + ayy * fy));
  double figureMass = 0.0;
  for (const Body& body : model.body) figureMass = figureMass + body.mass;
  const double weight = figureMass * std::sqrt(model.gravity[0] * model.gravity[0] +
                                               model.gravity[1] * model.gravity[1] +
                                               model.gravity[2] * model.gravity[2]);
  const double allowance = kPullStepLift * weight;
  if (a + b > allowance) {
    const double root = std::sqrt(a * a + 4.0 * b * allowance);
    const double s = a > 0.0 ? 2.0 * allowance / (a + root) : (root - a) / (2.0 * b);
    fx = fx * s;
    fy = fy * s;
  }
  if (!std::isfinite(fx) || !std::isfinite(fy)) return held;

  // tau_j = ((P - O_j) x F)_z = J_j . F.
  held.forceX = fx;
  held.forceY = fy;
  for (int32_t n = 0; n < chain.count; ++n) {
    const int32_t j = chain.joints[n];
    held.torque[n] = jacobian.y[j] * fy + jacobian.x[j] * fx;
  }
  return held;
}
