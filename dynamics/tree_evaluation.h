// The dynamics of a model whose tree is data (model/tree_model.h): the same recursion and the
// same per-body formulas as the figure's evaluation (dynamics/evaluation.h), as loops over the
// stored body order, each body's children read from the model's table by index. On the
// built-in figure it gives that evaluation's bits.
#pragma once

#include <vector>

#include "dynamics/evaluation.h"
#include "model/tree_model.h"
#include "spatial/planar_joint.h"

FIGURES_ISA_BEGIN

// The scratch of one evaluation of a tree model, sized from it once; its per-body records are
// the figure's (their child lists unused: the children come from the model's table).
template <class T>
struct TreeWorkspaceT {
  explicit TreeWorkspaceT(int bodies)
      : body(static_cast<size_t>(bodies)),
        jointSin(static_cast<size_t>(bodies)),
        jointCos(static_cast<size_t>(bodies)),
        jointTorque(static_cast<size_t>(bodies)) {}

  std::vector<BodyScratchT<T>> body;
  Vec3T<T> worldGravity;
  SpatialVectorT<T> worldVelocity;
  std::vector<T> jointSin;
  std::vector<T> jointCos;
  std::vector<T> jointTorque;
};

// The inputs of a tree model's dynamics besides its state: the grid place's damping (for a
// body whose damping is the grid's) and every joint's external torque.
template <class T>
struct TreeForcingT {
  explicit TreeForcingT(int bodies = 0) : externalTorque(static_cast<size_t>(bodies)) {}
  T gridDamping{};
  std::vector<T> externalTorque;
};

// Sets lane `lane` of forcing for the figure in column i, row j, as the keys' flags select (the
// figure's own rule, setForcingOfLane, said for any tree): the grid's damping i + j + 3; Up and
// Down switch each body's limb torque on for column + row > 9 in mode 0 and for the others in
// mode 1; Left and Right push every body that hangs from the World.
template <class T>
inline void setTreeForcingOfLane(TreeForcingT<T>& forcing, int lane, const TreeModel& model,
                                 const ForcingFlags& flags, int32_t i, int32_t j) {
  const int32_t n = i + j;
  setLane(forcing.gridDamping, lane, static_cast<double>(n + 3));
  const bool limbsOn = (flags.verticalMode == 0 && n > 9) || (flags.verticalMode == 1 && n <= 9);
  const double push = flags.horizontalDirection == 1    ? model.keyTorque
                      : flags.horizontalDirection == -1 ? -model.keyTorque
                                                        : 0.0;
  // Every joint's torque is set, so that a pull added to a lane's figure the step before is gone.
  // A joint on the World with a limb torque takes both.
  for (int b = 0; b < model.count(); ++b) {
    const TreeBody& body = model.bodies[b];
    double torque = body.parent < 0 ? push : 0.0;
    if (body.limbTorqueSign != 0 && limbsOn)
      torque = torque + body.limbTorqueSign * model.keyTorque;
    setLane(forcing.externalTorque[b], lane, torque);
  }
}

// The held figure's pull added to lane `lane`'s external torques, joint by joint of its chain.
template <class T>
inline void addTreePullOfLane(TreeForcingT<T>& forcing, int lane, const HeldTreeFigure& held) {
  for (int32_t n = 0; n < held.jointCount; ++n) {
    T& torque = forcing.externalTorque[static_cast<size_t>(held.joints[n])];
    setLane(torque, lane, laneOf(torque, lane) + held.torque[n]);
  }
}

namespace tree {

template <class T, class Record>
inline ChildRecords<Record, BodyScratchT<T>> childrenOf(const TreeModel& model,
                                                        const TreeWorkspaceT<T>& ws, int b,
                                                        Record BodyScratchT<T>::*member) {
  return {ws.body.data(), model.firstChild(b), model.lastChild(b), member};
}

// The transforms across body b's joint, of the figure's form or placed anywhere.
template <class T>
inline void forceToParent(const TreeBody& b, SpatialVectorT<T>& out, const SpatialVectorT<T>& in,
                          T s, T c) {
  const JointFrame& f = b.body.jointFrame;
  if (b.placedAnywhere) return forceToParentFrame(out, in, b.placement, s, c);
  forceToParentFrame(out, in, f.offsetX, f.depth, f.twistSin, f.twistCos, s, c);
}

// parentVelocity of body b: its parent's velocity (the World's for a root) carried across its
// joint.
template <class T>
inline void parentVelocityInBody(const TreeModel& model, TreeWorkspaceT<T>& ws, int b) {
  const TreeBody& body = model.bodies[b];
  const SpatialVectorT<T>& parent =
      body.parent < 0 ? ws.worldVelocity : ws.body[body.parent].bodyVelocity;
  const T s = ws.jointSin[b], c = ws.jointCos[b];
  if (body.placedAnywhere) {
    motionToChildFrame(ws.body[b].parentVelocity, parent, body.placement, s, c);
  } else {
    const JointFrame& f = body.body.jointFrame;
    motionToChildFrame(ws.body[b].parentVelocity, parent, f.offsetX, f.depth, f.twistSin,
                       f.twistCos, s, c);
  }
}

}  // namespace tree

// From the momenta p and angles q (one per body) computes the momentum rates pdot and the
// joint velocities qdot, with gravity, the posture springs and damping, and the forcing.
template <class T>
void evaluateTree(const TreeModel& model, TreeWorkspaceT<T>& ws, const TreeForcingT<T>& forcing,
                  const T* p, const T* q, T* pdot, T* qdot) {
  const int n = model.count();
  // 1. Sines and cosines of every joint angle.
  for (int k = 0; k < n; ++k) {
    ws.jointSin[k] = tableSin(q[k]);
    ws.jointCos[k] = tableCos(q[k]);
  }
  // 2. Gravity in every body, root first.
  ws.worldGravity = {broadcast<T>(model.gravity[0]), broadcast<T>(model.gravity[1]),
                     broadcast<T>(model.gravity[2])};
  for (int i = 0; i < 6; ++i) ws.worldVelocity[i] = broadcast<T>(model.worldVelocity[i]);
  for (int b = 0; b < n; ++b) {
    const TreeBody& body = model.bodies[b];
    const Vec3T<T>& parent = body.parent < 0 ? ws.worldGravity : ws.body[body.parent].gravityInBody;
    if (body.placedAnywhere) {
      rotateToChild(ws.body[b].gravityInBody, parent, body.placement, ws.jointSin[b],
                    ws.jointCos[b]);
    } else {
      const JointFrame& f = body.body.jointFrame;
      rotateToChild(ws.body[b].gravityInBody, parent, f.twistSin, f.twistCos, ws.jointSin[b],
                    ws.jointCos[b]);
    }
  }
  // 3. Articulated inertias and biases, leaves first.
  for (int b = n - 1; b >= 0; --b) {
    const TreeBody& body = model.bodies[b];
    BodyScratchT<T>& S = ws.body[b];
    assembleInertia(S.articulatedInertia,
                    tree::childrenOf(model, ws, b, &BodyScratchT<T>::inertiaToParent),
                    body.body.mass, body.body.rotInertia, body.body.centreOfMass);
    sumChildren(S.biasSum, tree::childrenOf(model, ws, b, &BodyScratchT<T>::biasToParent));
    if (body.parent < 0) continue;  // nothing is handed to the World
    const JointFrame& f = body.body.jointFrame;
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
    tree::parentVelocityInBody(model, ws, b);
    jointVelocity(&qdot[b], &p[b], S.biasSum, S.parentVelocity, S.articulatedInertia);
    addJointRate(S.bodyVelocity, S.parentVelocity, &qdot[b]);
  }
  // 5. The posture springs and damping at the joint velocities just found.
  for (int b = 0; b < n; ++b) {
    const TreeBody& body = model.bodies[b];
    if (body.target != 0.0) {
      const T damping = body.gridDamping ? forcing.gridDamping : broadcast<T>(body.damping);
      ws.jointTorque[b] = (body.target - q[b]) * body.stiffness - damping * qdot[b];
    } else if (body.gridDamping) {
      ws.jointTorque[b] = (-forcing.gridDamping * qdot[b]) - body.stiffness * q[b];
    } else {
      ws.jointTorque[b] = (-body.damping * qdot[b]) - body.stiffness * q[b];
    }
  }
  // 6. Gravity forces of every subtree, leaves first.
  for (int b = n - 1; b >= 0; --b) {
    const TreeBody& body = model.bodies[b];
    BodyScratchT<T>& S = ws.body[b];
    pointForce(S.ownForce, S.gravityInBody, body.body.centreOfMass, body.body.mass);
    sumWithChildren(S.totalForce, S.ownForce,
                    tree::childrenOf(model, ws, b, &BodyScratchT<T>::forceToParent));
    if (body.parent >= 0) {
      tree::forceToParent(body, S.forceToParent, S.totalForce, ws.jointSin[b], ws.jointCos[b]);
    }
  }
  // 7. Momentum rates.
  for (int k = 0; k < n; ++k) {
    const BodyScratchT<T>& S = ws.body[k];
    momentumRate(&pdot[k], S.totalForce, ws.jointTorque[k], forcing.externalTorque[k],
                 S.articulatedInertia, S.biasSum, S.bodyVelocity);
  }
}

// p = M(q) qdot for a tree model, as computeMomenta does for the figure: every body's velocity
// and own momentum root first, then the subtree momenta leaves first.
template <class T>
void computeTreeMomenta(const TreeModel& model, TreeWorkspaceT<T>& ws, T* p, const T* q,
                        const T* qdot) {
  const int n = model.count();
  for (int k = 0; k < n; ++k) {
    ws.jointSin[k] = tableSin(q[k]);
    ws.jointCos[k] = tableCos(q[k]);
  }
  for (int i = 0; i < 6; ++i) ws.worldVelocity[i] = broadcast<T>(model.worldVelocity[i]);
  for (int b = 0; b < n; ++b) {
    BodyScratchT<T>& S = ws.body[b];
    tree::parentVelocityInBody(model, ws, b);
    addJointRate(S.bodyVelocity, S.parentVelocity, &qdot[b]);
    const TreeBody& body = model.bodies[b];
    rigidMomentum(S.ownMomentum, body.body.mass, body.body.rotInertia, body.body.centreOfMass,
                  S.bodyVelocity);
  }
  for (int b = n - 1; b >= 0; --b) {
    const TreeBody& body = model.bodies[b];
    BodyScratchT<T>& S = ws.body[b];
    sumWithChildren(S.totalMomentum, S.ownMomentum,
                    tree::childrenOf(model, ws, b, &BodyScratchT<T>::momentumToParent));
    jointComponent(p[b], S.totalMomentum);
    if (body.parent >= 0) {
      tree::forceToParent(body, S.momentumToParent, S.totalMomentum, ws.jointSin[b],
                          ws.jointCos[b]);
    }
  }
}

FIGURES_ISA_END
