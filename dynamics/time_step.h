// One time step of one figure, or of a batch of figures in lockstep, of any model.
#pragma once

#include "model/model.h"
#include "numerics/isa.h"

constexpr double kTimeStep = 0.0105;  // seconds

// The span of physics' own time that one step advances: its three rates weigh dt/2, dt and dt/2
// (integrateStep), twice kTimeStep, which the simulated clock of the report counts a step.
constexpr double kPhysicsPerStep = 2.0 * kTimeStep;

// The evaluations that one step of the model takes: 3 in the figure's scheme, 4 a substep in the
// fourth-order one.
inline int evaluationsPerStep(const Model& model) {
  return model.scheme == Scheme::kFourthOrder ? 4 * model.substeps : 3;
}

// The scratch that a step of n joints needs, in values per joint: the larger of the two schemes'.
constexpr int kStepScratchPerJoint = 10;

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

// The classical fourth-order Runge-Kutta scheme over kPhysicsPerStep in substeps of h each:
// rates k1 at the state y, k2 at y + h/2 k1, k3 at y + h/2 k2, k4 at y + h k3, then y + h/6
// ((k1 + 2 k2) + (2 k3 + k4)). scratch holds 10 n: the four rates and the trial state.
template <class T, typename Evaluate>
void integrateFourthOrder(int n, int substeps, T* p, T* q, T* scratch, Evaluate&& evaluate) {
  const double h = kPhysicsPerStep / substeps;
  const double half = 0.5 * h, sixth = h / 6.0;
  T* pdot1 = scratch;
  T* qdot1 = pdot1 + n;
  T* pdot2 = qdot1 + n;
  T* qdot2 = pdot2 + n;
  T* pdot3 = qdot2 + n;
  T* qdot3 = pdot3 + n;
  T* pdot4 = qdot3 + n;
  T* qdot4 = pdot4 + n;
  T* pTrial = qdot4 + n;
  T* qTrial = pTrial + n;
  for (int s = 0; s < substeps; ++s) {
    evaluate(p, q, pdot1, qdot1);
    for (int k = 0; k < n; ++k) {
      pTrial[k] = half * pdot1[k] + p[k];
      qTrial[k] = half * qdot1[k] + q[k];
    }
    evaluate(pTrial, qTrial, pdot2, qdot2);
    for (int k = 0; k < n; ++k) {
      pTrial[k] = half * pdot2[k] + p[k];
      qTrial[k] = half * qdot2[k] + q[k];
    }
    evaluate(pTrial, qTrial, pdot3, qdot3);
    for (int k = 0; k < n; ++k) {
      pTrial[k] = h * pdot3[k] + p[k];
      qTrial[k] = h * qdot3[k] + q[k];
    }
    evaluate(pTrial, qTrial, pdot4, qdot4);
    for (int k = 0; k < n; ++k) {
      p[k] = sixth * ((pdot1[k] + 2.0 * pdot2[k]) + (2.0 * pdot3[k] + pdot4[k])) + p[k];
      q[k] = sixth * ((qdot1[k] + 2.0 * qdot2[k]) + (2.0 * qdot3[k] + qdot4[k])) + q[k];
    }
  }
}

// One step of a model by its scheme; scratch holds kStepScratchPerJoint n values.
template <class T, typename Evaluate>
void stepModel(const Model& model, T* p, T* q, T* scratch, Evaluate&& evaluate) {
  if (model.scheme == Scheme::kFourthOrder) {
    integrateFourthOrder(model.count(), model.substeps, p, q, scratch, evaluate);
  } else {
    integrateStep(model.count(), p, q, scratch, evaluate);
  }
}

FIGURES_ISA_END
