#include "stepping/held_pull.h"

#include "model/drawn_figure.h"

HeldFigure pullOf(const Model& model, FigureStepper& twoLanes, const double* p, const double* q,
                  const Grab& grab, double originX, double originY, double targetX,
                  double targetY) {
  const DrawnChain chain = drawnChain(q, grab, originX, originY);
  const PullJacobian jacobian = pullJacobian(chain);
  // M^-1 jx and M^-1 jy as the joint velocities of one evaluation of two lanes, lane-major.
  double pIn[2 * kJointCount], qIn[2 * kJointCount], zero[2 * kJointCount] = {};
  double pdot[2 * kJointCount], qdot[2 * kJointCount];
  for (int k = 0; k < kJointCount; ++k) {
    pIn[2 * k] = jacobian.x[k];
    pIn[2 * k + 1] = jacobian.y[k];
    qIn[2 * k] = qIn[2 * k + 1] = q[k];
  }
  twoLanes.evaluate(model, pIn, qIn, zero, zero, pdot, qdot);
  double mx[kJointCount], my[kJointCount];
  for (int k = 0; k < kJointCount; ++k) {
    mx[k] = qdot[2 * k];
    my[k] = qdot[2 * k + 1];
  }
  return pullForce(model, grab.figure, chain, jacobian, mx, my, p, targetX, targetY);
}

HeldFigure pullOf(const Model& model, FigureStepper& twoLanes, const FigureBlock& figures,
                  const HeldPoint& held) {
  const int64_t f = held.grab.figure;
  const int32_t column = static_cast<int32_t>(f / figures.side);
  const int32_t row = static_cast<int32_t>(f % figures.side);
  return pullOf(model, twoLanes, figures.momenta + f * kJointCount,
                figures.angles + f * kJointCount, held.grab, figureColumnX(column, figures.side),
                figureRowY(row, figures.side), held.targetX, held.targetY);
}
