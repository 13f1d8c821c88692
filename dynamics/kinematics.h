// Steps shared by the momentum conversion and the dynamics evaluation.
#pragma once

#include "model/model.h"
#include "model/workspace.h"
#include "numerics/sine_table.h"
#include "spatial/joint_transform.h"
#include "spatial/rigid_body.h"

FIGURES_ISA_BEGIN

// jointSin and jointCos of every joint angle, from the table.
template <class T>
inline void jointSinesAndCosines(WorkspaceT<T>& ws, const T* q) {
  for (int k = 0; k < kJointCount; ++k) {
    ws.jointSin[k] = tableSin(q[k]);
    ws.jointCos[k] = tableCos(q[k]);
  }
}

// The World's gravity and velocity, as the Torso's steps read them from its parent.
template <class T>
inline void setWorldRecords(const Model& model, WorkspaceT<T>& ws) {
  ws.worldGravity = {broadcast<T>(model.gravity[0]), broadcast<T>(model.gravity[1]),
                     broadcast<T>(model.gravity[2])};
  for (int i = 0; i < 6; ++i) ws.worldVelocity[i] = broadcast<T>(model.worldVelocity[i]);
}

// parentVelocity[b] = X_b bodyVelocity[parent(b)]: the parent's velocity carried across joint b.
template <class T>
inline void parentVelocityInBody(const Model& model, WorkspaceT<T>& ws, int b) {
  const JointFrame& f = model.body[b].jointFrame;
  motionToChildFrame(ws.body[b].parentVelocity, ws.parentBodyVelocity(b), f.offsetX, f.depth,
                     f.twistSin, f.twistCos, ws.jointSin[b], ws.jointCos[b]);
}

// out = X_b^T in: a force-type vector of body b carried to its parent's frame.
template <class T>
inline void forceToParentOf(const Model& model, const WorkspaceT<T>& ws, int b,
                            SpatialVectorT<T>& out, const SpatialVectorT<T>& in) {
  const JointFrame& f = model.body[b].jointFrame;
  forceToParentFrame(out, in, f.offsetX, f.depth, f.twistSin, f.twistCos, ws.jointSin[b],
                     ws.jointCos[b]);
}

FIGURES_ISA_END
