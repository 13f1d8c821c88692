// Generalized momenta from joint velocities.
#pragma once

#include "dynamics/kinematics.h"

FIGURES_ISA_BEGIN

// Body b's velocity from its parent's, plus its own momentum.
template <class T>
inline void velocityAndMomentum(const Model& model, WorkspaceT<T>& ws, int b, const T* qdot) {
  const Body& body = model.body[b];
  BodyScratchT<T>& S = ws.body[b];
  parentVelocityInBody(model, ws, b);
  addJointRate(S.bodyVelocity, S.parentVelocity, &qdot[b]);
  rigidMomentum(S.ownMomentum, body.mass, body.rotInertia, body.centreOfMass, S.bodyVelocity);
}

// Subtree momentum of body b and its joint's component, then the same carried to the parent.
template <class T>
inline void subtreeMomentum(const Model& model, WorkspaceT<T>& ws, int b, T* p) {
  BodyScratchT<T>& S = ws.body[b];
  sumWithChildren(S.totalMomentum, S.ownMomentum, S.momentumChildren);
  jointComponent(p[b], S.totalMomentum);
  if (kParent[b] != kWorld) forceToParentOf(model, ws, b, S.momentumToParent, S.totalMomentum);
}

// p = M(q) qdot for one figure, by an outward velocity pass and an inward sum of subtree
// momenta, without forming M. Each argument points to 13 values.
template <class T>
void computeMomenta(const Model& model, WorkspaceT<T>& ws, T* p, const T* q, const T* qdot) {
  jointSinesAndCosines(ws, q);
  setWorldRecords(model, ws);

  // Outward: every body's velocity and own momentum, root first.
  velocityAndMomentum(model, ws, kTorso, qdot);
  velocityAndMomentum(model, ws, kRightUpperArm, qdot);
  velocityAndMomentum(model, ws, kRightLowerArm, qdot);
  velocityAndMomentum(model, ws, kRightHand, qdot);
  velocityAndMomentum(model, ws, kLeftUpperArm, qdot);
  velocityAndMomentum(model, ws, kLeftLowerArm, qdot);
  velocityAndMomentum(model, ws, kLeftHand, qdot);
  velocityAndMomentum(model, ws, kRightUpperLeg, qdot);
  velocityAndMomentum(model, ws, kRightLowerLeg, qdot);
  velocityAndMomentum(model, ws, kRightFoot, qdot);
  velocityAndMomentum(model, ws, kLeftUpperLeg, qdot);
  velocityAndMomentum(model, ws, kLeftLowerLeg, qdot);
  velocityAndMomentum(model, ws, kLeftFoot, qdot);

  // Inward: subtree momenta, leaves first; each child hands its sum to the parent's list.
  subtreeMomentum(model, ws, kRightHand, p);
  subtreeMomentum(model, ws, kRightLowerArm, p);
  subtreeMomentum(model, ws, kRightUpperArm, p);
  subtreeMomentum(model, ws, kLeftHand, p);
  subtreeMomentum(model, ws, kLeftLowerArm, p);
  subtreeMomentum(model, ws, kLeftUpperArm, p);
  subtreeMomentum(model, ws, kRightFoot, p);
  subtreeMomentum(model, ws, kRightLowerLeg, p);
  subtreeMomentum(model, ws, kRightUpperLeg, p);
  subtreeMomentum(model, ws, kLeftFoot, p);
  subtreeMomentum(model, ws, kLeftLowerLeg, p);
  subtreeMomentum(model, ws, kLeftUpperLeg, p);
  subtreeMomentum(model, ws, kTorso, p);
}

FIGURES_ISA_END
