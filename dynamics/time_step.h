// One time step of one figure, or of a batch of figures in lockstep, of any model.
#pragma once

#include "numerics/isa.h"

constexpr double kTimeStep = 0.0105;  // seconds

// The span of physics' own time that one step advances: its three rates weigh dt/2, dt and dt/2
// (integrateStep), twice kTimeStep, which the simulated clock of the report counts a step.
constexpr double kPhysicsPerStep = 2.0 * kTimeStep;

FIGURES_ISA_BEGIN

// The integration scheme for any rate function evaluate(p, q, pdot, qdot) of n joints: a Heun
// step followed by a second trapezoidal update from the Heun result. The state changes by
// dt/2 rate1 + dt rate2 + dt/2 rate3, weights adding to 2 dt. p and q hold n values, scratch
// 8 n (the rates of the three evaluations and the prediction), so that nothing is allocated
// while stepping.
template <class T, typename Evaluate>
void integrateStep(int n, T* p, T* q, T* scratch, Evaluate&& evaluate) {
  const double dt = kTimeStep;
  T* pdot1 = scratch;
  T* qdot1 = pdot1 + n;
  T* pdot2 = qdot1 + n;
  T* qdot2 = pdot2 + n;
  T* pdot3 = qdot2 + n;
  T* qdot3 = pdot3 + n;
  T* pPredicted = qdot3 + n;
  T* qPredicted = pPredicted + n;
  evaluate(p, q, pdot1, qdot1);
  for (int k = 0; k < n; ++k) {
    pPredicted[k] = dt * pdot1[k] + p[k];
    qPredicted[k] = dt * qdot1[k] + q[k];
  }
  evaluate(pPredicted, qPredicted, pdot2, qdot2);
  for (int k = 0; k < n; ++k) {
    p[k] = (pdot2[k] + pdot1[k]) * dt * 0.5 + p[k];
    q[k] = (qdot2[k] + qdot1[k]) * dt * 0.5 + q[k];
  }
  evaluate(p, q, pdot3, qdot3);
  for (int k = 0; k < n; ++k) {
    p[k] = (pdot3[k] + pdot2[k]) * dt * 0.5 + p[k];
    q[k] = (qdot3[k] + qdot2[k]) * dt * 0.5 + q[k];
  }
}

FIGURES_ISA_END
