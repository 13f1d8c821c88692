// The dynamics of one figure, or of a batch of figures in lockstep (one per lane): joint
// velocities and momentum rates from momenta and angles.
#pragma once

#include "dynamics/controller.h"
#include "dynamics/kinematics.h"

FIGURES_ISA_BEGIN

//---- per-joint formulas ----

// The joint velocity that makes the joint-axis component of the subtree momentum equal to p:
// qdot = (p - B(5) - (I v)(5)) / I(5,5).
template <class T>
inline void jointVelocity(T* qdot, const T* p, const SpatialVectorT<T>& B,
                          const SpatialVectorT<T>& v, const PackedInertiaT<T>& I) {
  // Row 5 of I is its column 5: entries 5, 10, 14, 17, 19, 20.
  *qdot =
      (*p - B[5] -
       (I[5] * v[0] + I[10] * v[1] + I[14] * v[2] + I[17] * v[3] + I[19] * v[4] + I[20] * v[5])) /
      I[20];
}

// pdot = F(5) - (V x* h)(5) + jointTorque + externalTorque, with h = I V + B.
template <class T>
inline void momentumRate(T* pdot, const SpatialVectorT<T>& F, T jointTorque, T externalTorque,
                         const PackedInertiaT<T>& I, const SpatialVectorT<T>& B,
                         const SpatialVectorT<T>& V) {
  // h = I V + B; only h(0), h(1), h(3), h(4) enter (V x* h)(5).
  const T h0 =
      (I[0] * V[0] + I[1] * V[1] + I[2] * V[2] + I[3] * V[3] + I[4] * V[4] + I[5] * V[5]) + B[0];
  const T h1 =
      (I[1] * V[0] + I[6] * V[1] + I[7] * V[2] + I[8] * V[3] + I[9] * V[4] + I[10] * V[5]) + B[1];
  const T h3 =
      (I[3] * V[0] + I[8] * V[1] + I[12] * V[2] + I[15] * V[3] + I[16] * V[4] + I[17] * V[5]) +
      B[3];
  const T h4 =
      (I[4] * V[0] + I[9] * V[1] + I[13] * V[2] + I[16] * V[3] + I[18] * V[4] + I[19] * V[5]) +
      B[4];
  // (V x* h)(5) = V(0) h(1) - V(1) h(0) + V(3) h(4) - V(4) h(3), accumulated in this order:
  T bracket = -V[4] * h3;
  bracket = bracket + V[0] * h1;
  bracket = bracket - V[1] * h0;
  bracket = bracket + V[3] * h4;
  *pdot = ((F[5] - bracket) + jointTorque) + externalTorque;
}

// Extension point between the velocity and force passes; does nothing.
inline void dynamicsHook() {}

//---- per-body steps of the passes; each reads its parent's records through kParent ----

// gravityInBody[b] = R_b^T gravityInBody[parent(b)].
template <class T>
inline void gravityStep(const Model& model, WorkspaceT<T>& ws, int b) {
  const JointFrame& f = model.body[b].jointFrame;
  rotateToChild(ws.body[b].gravityInBody, ws.parentGravity(b), f.twistSin, f.twistCos,
                ws.jointSin[b], ws.jointCos[b]);
}

// Articulated inertia of body b from its children's contributions; then what b hands to its
// parent: the inertia with the joint direction removed.
template <class T>
inline void inertiaStep(const Model& model, WorkspaceT<T>& ws, int b) {
  const Body& body = model.body[b];
  BodyScratchT<T>& S = ws.body[b];
  assembleInertia(S.articulatedInertia, S.inertiaChildren, body.mass, body.rotInertia,
                  body.centreOfMass);
  if (kParent[b] == kWorld) return;  // nothing is handed to the World
  const JointFrame& f = body.jointFrame;
  projectInertiaToParent(S.inertiaToParent, S.articulatedInertia, f.offsetX, f.depth, f.twistSin,
                         f.twistCos, ws.jointSin[b], ws.jointCos[b]);
}

// Bias sum of body b from its children's contributions, for the momenta p; then the bias that b
// hands to its parent. Reads b's articulated inertia (inertiaStep).
template <class T>
inline void biasStep(const Model& model, WorkspaceT<T>& ws, int b, const T* p) {
  BodyScratchT<T>& S = ws.body[b];
  sumChildren(S.biasSum, S.biasChildren);
  if (kParent[b] == kWorld) return;
  const JointFrame& f = model.body[b].jointFrame;
  biasToParentFrame(S.biasToParent, S.biasSum, S.articulatedInertia, p[b], f.offsetX, f.depth,
                    f.twistSin, f.twistCos, ws.jointSin[b], ws.jointCos[b]);
}

// Both steps of body b, as the articulated pass takes them.
template <class T>
inline void articulatedStep(const Model& model, WorkspaceT<T>& ws, int b, const T* p) {
  inertiaStep(model, ws, b);
  biasStep(model, ws, b, p);
}

// Joint velocity and body velocity of body b from its parent's velocity.
template <class T>
inline void velocityStep(const Model& model, WorkspaceT<T>& ws, int b, const T* p, T* qdot) {
  BodyScratchT<T>& S = ws.body[b];
  parentVelocityInBody(model, ws, b);
  jointVelocity(&qdot[b], &p[b], S.biasSum, S.parentVelocity, S.articulatedInertia);
  addJointRate(S.bodyVelocity, S.parentVelocity, &qdot[b]);
}

// Gravity force of the subtree of body b, and the same carried to its parent's frame.
template <class T>
inline void forceStep(const Model& model, WorkspaceT<T>& ws, int b) {
  const Body& body = model.body[b];
  BodyScratchT<T>& S = ws.body[b];
  pointForce(S.ownForce, S.gravityInBody, body.centreOfMass, body.mass);
  sumWithChildren(S.totalForce, S.ownForce, S.forceChildren);
  if (kParent[b] != kWorld) forceToParentOf(model, ws, b, S.forceToParent, S.totalForce);
}

//---- the passes ----

// Articulated inertias and biases of every body for the momenta p, leaves first.
template <class T>
inline void articulatedPass(const Model& model, WorkspaceT<T>& ws, const T* p) {
  articulatedStep(model, ws, kRightHand, p);
  articulatedStep(model, ws, kRightLowerArm, p);
  articulatedStep(model, ws, kRightUpperArm, p);
  articulatedStep(model, ws, kLeftHand, p);
  articulatedStep(model, ws, kLeftLowerArm, p);
  articulatedStep(model, ws, kLeftUpperArm, p);
  articulatedStep(model, ws, kRightFoot, p);
  articulatedStep(model, ws, kRightLowerLeg, p);
  articulatedStep(model, ws, kRightUpperLeg, p);
  articulatedStep(model, ws, kLeftFoot, p);
  articulatedStep(model, ws, kLeftLowerLeg, p);
  articulatedStep(model, ws, kLeftUpperLeg, p);
  articulatedStep(model, ws, kTorso, p);
}

// Joint velocities and body velocities for the momenta p, root first.
template <class T>
inline void velocityPass(const Model& model, WorkspaceT<T>& ws, const T* p, T* qdot) {
  velocityStep(model, ws, kTorso, p, qdot);
  velocityStep(model, ws, kRightUpperArm, p, qdot);
  velocityStep(model, ws, kRightLowerArm, p, qdot);
  velocityStep(model, ws, kRightHand, p, qdot);
  velocityStep(model, ws, kLeftUpperArm, p, qdot);
  velocityStep(model, ws, kLeftLowerArm, p, qdot);
  velocityStep(model, ws, kLeftHand, p, qdot);
  velocityStep(model, ws, kRightUpperLeg, p, qdot);
  velocityStep(model, ws, kRightLowerLeg, p, qdot);
  velocityStep(model, ws, kRightFoot, p, qdot);
  velocityStep(model, ws, kLeftUpperLeg, p, qdot);
  velocityStep(model, ws, kLeftLowerLeg, p, qdot);
  velocityStep(model, ws, kLeftFoot, p, qdot);
}

//---- the evaluation ----

// From the momenta p and angles q (13 values each) computes the momentum rates pdot and the
// joint velocities qdot, with gravity, the posture controller and the figure's forcing.
template <class T>
void evaluateDynamics(const Model& model, WorkspaceT<T>& ws, const ForcingT<T>& forcing, const T* p,
                      const T* q, T* pdot, T* qdot) {
  // 1. Sines and cosines of every joint angle.
  jointSinesAndCosines(ws, q);

  // 2. Gravity in every body, root first.
  setWorldRecords(model, ws);
  gravityStep(model, ws, kTorso);
  gravityStep(model, ws, kRightUpperArm);
  gravityStep(model, ws, kRightLowerArm);
  gravityStep(model, ws, kRightHand);
  gravityStep(model, ws, kLeftUpperArm);
  gravityStep(model, ws, kLeftLowerArm);
  gravityStep(model, ws, kLeftHand);
  gravityStep(model, ws, kRightUpperLeg);
  gravityStep(model, ws, kRightLowerLeg);
  gravityStep(model, ws, kRightFoot);
  gravityStep(model, ws, kLeftUpperLeg);
  gravityStep(model, ws, kLeftLowerLeg);
  gravityStep(model, ws, kLeftFoot);

  // 3. Articulated inertias and biases, leaves first.
  articulatedPass(model, ws, p);

  // 4. Joint velocities and body velocities, root first.
  velocityPass(model, ws, p, qdot);

  // 5. The hook between the velocity and force passes (empty).
  dynamicsHook();

  // 6. Posture controller at the joint velocities just found.
  postureTorques(ws.jointTorque, qdot, q, forcing.torsoDamping);

  // 7. Gravity forces of every subtree, leaves first.
  forceStep(model, ws, kRightHand);
  forceStep(model, ws, kRightLowerArm);
  forceStep(model, ws, kRightUpperArm);
  forceStep(model, ws, kLeftHand);
  forceStep(model, ws, kLeftLowerArm);
  forceStep(model, ws, kLeftUpperArm);
  forceStep(model, ws, kRightFoot);
  forceStep(model, ws, kRightLowerLeg);
  forceStep(model, ws, kRightUpperLeg);
  forceStep(model, ws, kLeftFoot);
  forceStep(model, ws, kLeftLowerLeg);
  forceStep(model, ws, kLeftUpperLeg);
  forceStep(model, ws, kTorso);

  // 8. Momentum rates.
  for (int k = 0; k < kJointCount; ++k) {
    const BodyScratchT<T>& S = ws.body[k];
    momentumRate(&pdot[k], S.totalForce, ws.jointTorque[k], forcing.externalTorque[k],
                 S.articulatedInertia, S.biasSum, S.bodyVelocity);
  }
}

// The joint velocities alone, qdot = M(q)^-1 p: steps 1, 3 and 4 of the evaluation.
template <class T>
void jointVelocities(const Model& model, WorkspaceT<T>& ws, const T* p, const T* q, T* qdot) {
  jointSinesAndCosines(ws, q);
  setWorldRecords(model, ws);
  articulatedPass(model, ws, p);
  velocityPass(model, ws, p, qdot);
}

FIGURES_ISA_END

#ifndef FIGURES_ISA
// The one-figure evaluation is compiled once, in evaluation.cpp.
extern template void evaluateDynamics<double>(const Model&, Workspace&, const Forcing&,
                                              const double*, const double*, double*, double*);
#endif
