// Steps shared by the momentum conversion and the dynamics evaluation, for any model: the
// joints' sines and cosines, the World's records, a body's children's records, and the
// transforms across a body's joint (of the figure's form, or placed anywhere).
#pragma once

#include <cstdio>
#include <cstdlib>

#include "model/model.h"
#include "model/workspace.h"
#include "numerics/portable_sine.h"
#include "numerics/sine_table.h"
#include "spatial/child_list.h"
#include "spatial/joint_transform.h"
#include "spatial/planar_joint.h"
#include "spatial/rigid_body.h"

FIGURES_ISA_BEGIN

// The check at an algorithm's entry that the workspace was sized for the model, as the field's
// libraries check model against data: a mismatch is a programming error, said and ended.
// what: the kind of data ("a workspace", "a stepper", "the pull's scratch"); sized: its bodies.
[[noreturn]] inline void refuseDataOfAnotherModel(const char* what, size_t sized,
                                                  const Model& model) {
  std::fprintf(stderr, "figures: %s of %zu bodies used with a model of %d\n", what, sized,
               model.count());
  std::abort();
}

template <class T>
inline void checkWorkspace(const Model& model, const WorkspaceT<T>& ws) {
  if (!ws.fits(model)) refuseDataOfAnotherModel("a workspace", ws.body.size(), model);
}

// jointSin and jointCos of every joint angle: from the table in the figure's scheme, else by the
// portable sine.
template <class T>
inline void jointSinesAndCosines(const Model& model, WorkspaceT<T>& ws, const T* q) {
  checkWorkspace(model, ws);
  if (model.scheme == Scheme::kFourthOrder) {
    for (int k = 0; k < model.count(); ++k) lanesSinCos(q[k], ws.jointSin[k], ws.jointCos[k]);
    return;
  }
  for (int k = 0; k < model.count(); ++k) {
    ws.jointSin[k] = tableSin(q[k]);
    ws.jointCos[k] = tableCos(q[k]);
  }
}

// The World's gravity and velocity, as a root's steps read them from its parent.
template <class T>
inline void setWorldRecords(const Model& model, WorkspaceT<T>& ws) {
  ws.worldGravity = {broadcast<T>(model.gravity[0]), broadcast<T>(model.gravity[1]),
                     broadcast<T>(model.gravity[2])};
  for (int i = 0; i < 6; ++i) ws.worldVelocity[i] = broadcast<T>(model.worldVelocity[i]);
}

// The records `member` of body b's children, in the model's child order.
template <class T, class Record>
inline ChildRecords<Record, BodyScratchT<T>> childrenOf(const Model& model, const WorkspaceT<T>& ws,
                                                        int b, Record BodyScratchT<T>::*member) {
  return {ws.body.data(), model.firstChild(b), model.lastChild(b), member};
}

// out = X_b^T in: a force-type vector of body b carried to its parent's frame.
template <class T>
inline void forceToParentOf(const Model& model, const WorkspaceT<T>& ws, int b,
                            SpatialVectorT<T>& out, const SpatialVectorT<T>& in) {
  const Body& body = model.bodies[b];
  const T s = ws.jointSin[b], c = ws.jointCos[b];
  if (body.placedAnywhere) return forceToParentFrame(out, in, body.placement, s, c);
  const JointFrame& f = body.jointFrame;
  forceToParentFrame(out, in, f.offsetX, f.depth, f.twistSin, f.twistCos, s, c);
}

// parentVelocity[b] = X_b bodyVelocity[parent(b)]: the parent's velocity (the World's for a
// root) carried across joint b.
template <class T>
inline void parentVelocityInBody(const Model& model, WorkspaceT<T>& ws, int b) {
  const Body& body = model.bodies[b];
  const SpatialVectorT<T>& parent =
      body.parent == kWorld ? ws.worldVelocity : ws.body[body.parent].bodyVelocity;
  const T s = ws.jointSin[b], c = ws.jointCos[b];
  if (body.placedAnywhere) {
    motionToChildFrame(ws.body[b].parentVelocity, parent, body.placement, s, c);
  } else {
    const JointFrame& f = body.jointFrame;
    motionToChildFrame(ws.body[b].parentVelocity, parent, f.offsetX, f.depth, f.twistSin,
                       f.twistCos, s, c);
  }
}

FIGURES_ISA_END
