// Generalized momenta from joint velocities.
#pragma once

#include "dynamics/kinematics.h"

FIGURES_ISA_BEGIN

// p = M(q) qdot for one figure of the model, by an outward velocity pass and an inward sum of
// subtree momenta, without forming M: every body's velocity and own momentum root first, then
// the subtree momenta leaves first, each child handing its sum to its parent.
template <class T>
void computeMomenta(const Model& model, WorkspaceT<T>& ws, T* p, const T* q, const T* qdot) {
  const int n = model.count();
  jointSinesAndCosines(model, ws, q);
  setWorldRecords(model, ws);
  for (int b = 0; b < n; ++b) {
    BodyScratchT<T>& S = ws.body[b];
    const Body& body = model.bodies[b];
    parentVelocityInBody(model, ws, b);
    addJointRate(S.bodyVelocity, S.parentVelocity, &qdot[b]);
    rigidMomentum(S.ownMomentum, body.mass, body.rotInertia, body.centreOfMass, S.bodyVelocity);
  }
  for (const int b : model.leavesFirst) {
    BodyScratchT<T>& S = ws.body[b];
    sumWithChildren(S.totalMomentum, S.ownMomentum,
                    childrenOf(model, ws, b, &BodyScratchT<T>::momentumToParent));
    jointComponent(p[b], S.totalMomentum);
    if (model.bodies[b].parent != kWorld) {
      forceToParentOf(model, ws, b, S.momentumToParent, S.totalMomentum);
    }
  }
}

FIGURES_ISA_END
