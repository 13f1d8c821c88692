#include "stepping/held_pull.h"

#include <algorithm>
#include <cmath>

#include "dynamics/time_step.h"

PullScratch::PullScratch(const Model& model)
    : twoLanes(makeStepper(2, model)),
      pIn(2 * static_cast<size_t>(model.count())),
      qIn(pIn.size()),
      zero(pIn.size()),
      pdotOut(pIn.size()),
      qdotOut(pIn.size()),
      workspace(model.count()),
      forcing(model.count()),
      jx(static_cast<size_t>(model.count())),
      jy(jx.size()),
      mx(jx.size()),
      my(jx.size()),
      pdot(jx.size()),
      qdot(jx.size()),
      frames(jx.size()) {}

void pullOf(const Model& model, PullScratch& scratch, const FigureBlock& figures,
            const HeldPoint& point, HeldFigure& held) {
  const int n = model.count();
  if (scratch.jx.size() != static_cast<size_t>(n)) {
    refuseDataOfAnotherModel("the pull's scratch", scratch.jx.size(), model);
  }
  if (held.joints.size() != static_cast<size_t>(n)) {
    refuseDataOfAnotherModel("a held figure", held.joints.size(), model);
  }
  const Grab& grab = point.grab;
  held.figure = grab.figure;
  held.jointCount = 0;
  held.forceX = held.forceY = 0.0;
  if (grab.body < 0 || grab.body >= n || grab.figure < 0 || grab.figure >= figures.count) return;

  const int64_t f = grab.figure;
  const double* p = figures.momenta + f * n;
  const double* q = figures.angles + f * n;
  double pivotX = 0.0, pivotY = 0.0;
  drawnPivot(model, static_cast<int32_t>(f / figures.side), static_cast<int32_t>(f % figures.side),
             figures.side, pivotX, pivotY);
  drawnFrames(model, q, pivotX, pivotY, drawScale(model), scratch.frames.data());

  // The chain, root first, and the Jacobian's columns on it: column j is s_j z x (P - O_j), s_j
  // the way the joint turns in the scene.
  int32_t count = 0;
  for (int b = grab.body; b >= 0; b = model.bodies[b].parent) held.joints[count++] = b;
  std::reverse(held.joints.begin(), held.joints.begin() + count);
  held.jointCount = count;
  PointMotion motion;
  scratch.frames[grab.body].toScene(grab.x, grab.y, motion.x, motion.y);
  std::fill(scratch.jx.begin(), scratch.jx.end(), 0.0);
  std::fill(scratch.jy.begin(), scratch.jy.end(), 0.0);
  for (int32_t c = 0; c < count; ++c) {
    const int32_t j = held.joints[c];
    const DrawnFrame& frame = scratch.frames[j];
    const double turn = turnOf(frame);
    scratch.jx[j] = -turn * (motion.y - frame.f);
    scratch.jy[j] = turn * (motion.x - frame.e);
  }

  // M^-1 jx and M^-1 jy: the velocities of those momenta, in the two lanes of one evaluation.
  for (int k = 0; k < n; ++k) {
    scratch.pIn[2 * k] = scratch.jx[k];
    scratch.pIn[2 * k + 1] = scratch.jy[k];
    scratch.qIn[2 * k] = scratch.qIn[2 * k + 1] = q[k];
  }
  scratch.twoLanes->evaluate(model, scratch.pIn.data(), scratch.qIn.data(), scratch.zero.data(),
                             scratch.zero.data(), scratch.pdotOut.data(), scratch.qdotOut.data());
  for (int k = 0; k < n; ++k) {
    scratch.mx[k] = scratch.qdotOut[2 * k];
    scratch.my[k] = scratch.qdotOut[2 * k + 1];
  }

  // v_P = J M^-1 p, A = J M^-1 J^T, as the figure's pull forms them.
  for (int k = 0; k < n; ++k) {
    motion.vx = motion.vx + scratch.mx[k] * p[k];
    motion.vy = motion.vy + scratch.my[k] * p[k];
  }
  for (int32_t c = 0; c < count; ++c) {
    const int32_t j = held.joints[c];
    motion.axx = motion.axx + scratch.jx[j] * scratch.mx[j];
    motion.axy = motion.axy + scratch.jx[j] * scratch.my[j];
    motion.ayx = motion.ayx + scratch.jy[j] * scratch.mx[j];
    motion.ayy = motion.ayy + scratch.jy[j] * scratch.my[j];
  }
  // What the pull may still give: the most kinetic energy less the figure's, p . M^-1 p / 2,
  // where the model bounds it (else nothing is bounded, whatever the figure's rates).
  const bool bounded =
      std::isfinite(model.pullMostReaches) || std::isfinite(model.pullMostJointRate);
  double kinetic = 0.0;
  if (bounded) {
    evaluateDynamics(model, scratch.workspace, scratch.forcing, p, q, scratch.pdot.data(),
                     scratch.qdot.data());
    for (int k = 0; k < n; ++k) kinetic = kinetic + p[k] * scratch.qdot[k];
    kinetic = 0.5 * kinetic;
  }
  double mass = 0.0;
  for (const Body& body : model.bodies) mass = mass + body.mass;
  const double weight = mass * gravityOf(model.gravity);
  const double headroom = model.pullMostReaches * weight * model.reach - kinetic;
  double fx = 0.0, fy = 0.0;
  if (!pullLaw(motion, weight, headroom, point.targetX, point.targetY, fx, fy)) {
    // The chain stays, pulled by nothing.
    std::fill(held.torque.begin(), held.torque.begin() + count, 0.0);
    return;
  }
  // The step's impulse changes the joint rates by h M^-1 tau = h (mx fx + my fy): shortened so
  // that no joint ends faster than the model's pullMostJointRate, or than it was.
  double s = 1.0;
  for (int k = 0; bounded && k < n; ++k) {
    const double rate = scratch.qdot[k];
    const double change = kPhysicsPerStep * (scratch.mx[k] * fx + scratch.my[k] * fy);
    const double most = std::fmax(model.pullMostJointRate, std::fabs(rate));
    if (rate + change > most) s = std::fmin(s, (most - rate) / change);
    if (rate + change < -most) s = std::fmin(s, (-most - rate) / change);
  }
  fx = fx * s;
  fy = fy * s;
  held.forceX = fx;
  held.forceY = fy;
  for (int32_t c = 0; c < count; ++c) {
    const int32_t j = held.joints[c];
    held.torque[c] = scratch.jy[j] * fy + scratch.jx[j] * fx;
  }
}
