#include "dynamics/pull.h"

#include <cmath>
#include <limits>

#include "dynamics/time_step.h"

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

double gravityOf(const SpatialVector& gravity) {
  return std::sqrt(gravity[0] * gravity[0] + gravity[1] * gravity[1] + gravity[2] * gravity[2]);
}
