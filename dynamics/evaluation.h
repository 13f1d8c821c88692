// The dynamics of any model, for one figure or a batch of figures in lockstep (one per lane):
// joint velocities and momentum rates from momenta and angles, by passes that loop over the
// model's stored body order, each body's children read from the model's table by index.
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

//---- the evaluation ----

// From the momenta p and angles q (one per body) computes the momentum rates pdot and the
// joint velocities qdot, with gravity, the posture springs and damping, and the forcing.
template <class T>
void evaluateDynamics(const Model& model, WorkspaceT<T>& ws, const ForcingT<T>& forcing, const T* p,
                      const T* q, T* pdot, T* qdot) {
  const int n = model.count();
  // 1. Sines and cosines of every joint angle.
  jointSinesAndCosines(model, ws, q);
  // 2. Gravity in every body, root first: gravityInBody[b] = R_b^T gravityInBody[parent(b)].
  setWorldRecords(model, ws);
  for (int b = 0; b < n; ++b) {
    const Body& body = model.bodies[b];
    const Vec3T<T>& parent =
        body.parent == kWorld ? ws.worldGravity : ws.body[body.parent].gravityInBody;
    if (body.placedAnywhere) {
      rotateToChild(ws.body[b].gravityInBody, parent, body.placement, ws.jointSin[b],
                    ws.jointCos[b]);
    } else {
      const JointFrame& f = body.jointFrame;
      rotateToChild(ws.body[b].gravityInBody, parent, f.twistSin, f.twistCos, ws.jointSin[b],
                    ws.jointCos[b]);
    }
  }
  // 3. Articulated inertias and biases, leaves first; each body hands its parent the inertia
  // with the joint direction removed, and its bias.
  for (const int b : model.leavesFirst) {
    const Body& body = model.bodies[b];
    BodyScratchT<T>& S = ws.body[b];
    assembleInertia(S.articulatedInertia,
                    childrenOf(model, ws, b, &BodyScratchT<T>::inertiaToParent), body.mass,
                    body.rotInertia, body.centreOfMass);
    sumChildren(S.biasSum, childrenOf(model, ws, b, &BodyScratchT<T>::biasToParent));
    if (body.parent == kWorld) continue;  // nothing is handed to the World
    const JointFrame& f = body.jointFrame;
    const T s = ws.jointSin[b], c = ws.jointCos[b];
    if (body.placedAnywhere) {
      projectInertiaToParent(S.inertiaToParent, S.articulatedInertia, body.placement, s, c);
      biasToParentFrame(S.biasToParent, S.biasSum, S.articulatedInertia, p[b], body.placement, s,
                        c);
    } else {
      projectInertiaToParent(S.inertiaToParent, S.articulatedInertia, f.offsetX, f.depth,
                             f.twistSin, f.twistCos, s, c);
      biasToParentFrame(S.biasToParent, S.biasSum, S.articulatedInertia, p[b], f.offsetX, f.depth,
                        f.twistSin, f.twistCos, s, c);
    }
  }
  // 4. Joint velocities and body velocities, root first.
  for (int b = 0; b < n; ++b) {
    BodyScratchT<T>& S = ws.body[b];
    parentVelocityInBody(model, ws, b);
    jointVelocity(&qdot[b], &p[b], S.biasSum, S.parentVelocity, S.articulatedInertia);
    addJointRate(S.bodyVelocity, S.parentVelocity, &qdot[b]);
  }
  // 5. The posture springs and damping at the joint velocities just found.
  postureTorques(model, forcing, ws.jointTorque.data(), qdot, q);
  limitTorques(model, ws.jointTorque.data(), qdot, q);
  // 6. Gravity forces of every subtree, leaves first.
  for (const int b : model.leavesFirst) {
    const Body& body = model.bodies[b];
    BodyScratchT<T>& S = ws.body[b];
    pointForce(S.ownForce, S.gravityInBody, body.centreOfMass, body.mass);
    sumWithChildren(S.totalForce, S.ownForce,
                    childrenOf(model, ws, b, &BodyScratchT<T>::forceToParent));
    if (body.parent != kWorld) forceToParentOf(model, ws, b, S.forceToParent, S.totalForce);
  }
  // 7. Momentum rates.
  for (int k = 0; k < n; ++k) {
    const BodyScratchT<T>& S = ws.body[k];
    momentumRate(&pdot[k], S.totalForce, ws.jointTorque[k], forcing.externalTorque[k],
                 S.articulatedInertia, S.biasSum, S.bodyVelocity);
  }
}

FIGURES_ISA_END
