// The scratch of one evaluation, apart from the model's constants: per-body records and the
// four child lists through which each body's children hand it their contributions. Generic
// over the scalar T, so that one workspace of packs serves a batch of figures in lockstep.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "model/tree.h"
#include "numerics/lanes.h"
#include "spatial/child_list.h"
#include "spatial/spatial_types.h"

FIGURES_ISA_BEGIN

// Scratch records of one body, rewritten by every evaluation before they are read.
// articulatedInertia is the book's IA, biasSum its pA.
template <class T>
struct BodyScratchT {
  Vec3T<T> gravityInBody;
  PackedInertiaT<T> articulatedInertia;
  PackedInertiaT<T> inertiaToParent;
  SpatialVectorT<T> biasSum;
  SpatialVectorT<T> biasToParent;
  SpatialVectorT<T> parentVelocity;
  SpatialVectorT<T> bodyVelocity;
  SpatialVectorT<T> ownForce;
  SpatialVectorT<T> totalForce;
  SpatialVectorT<T> forceToParent;
  SpatialVectorT<T> ownMomentum;
  SpatialVectorT<T> totalMomentum;
  SpatialVectorT<T> momentumToParent;

  ChildList<PackedInertiaT<T>> inertiaChildren;
  ChildList<SpatialVectorT<T>> biasChildren;
  ChildList<SpatialVectorT<T>> forceChildren;
  ChildList<SpatialVectorT<T>> momentumChildren;
};

// Everything an evaluation writes. It wires its child lists from the tree when constructed;
// they point into its own records, so a workspace is never copied or moved.
template <class T>
struct WorkspaceT {
  WorkspaceT() {
    for (BodyScratchT<T>& b : body) {
      b.inertiaChildren.create();
      b.biasChildren.create();
      b.forceChildren.create();
      b.momentumChildren.create();
    }
    // In increasing body order, so the Torso lists its chains in joint order 1, 4, 7, 10.
    for (int b = 0; b < kJointCount; ++b) {
      if (kParent[b] != kWorld) registerChild(body[kParent[b]], body[b]);
    }
  }
  WorkspaceT(const WorkspaceT&) = delete;
  WorkspaceT& operator=(const WorkspaceT&) = delete;

  BodyScratchT<T> body[kJointCount];
  // The World's records as the Torso's pass reads them: its gravity and velocity in every lane.
  Vec3T<T> worldGravity;
  SpatialVectorT<T> worldVelocity;
  T jointSin[kJointCount];
  T jointCos[kJointCount];
  T jointTorque[kJointCount];

  // The records of body b's parent: the World's for the Torso.
  const Vec3T<T>& parentGravity(int b) const {
    return kParent[b] == kWorld ? worldGravity : body[kParent[b]].gravityInBody;
  }
  const SpatialVectorT<T>& parentBodyVelocity(int b) const {
    return kParent[b] == kWorld ? worldVelocity : body[kParent[b]].bodyVelocity;
  }

 private:
  // Appends the child's four to-parent records to the parent's four lists. The tree has at
  // most four children per body; more is a programming error.
  static void registerChild(BodyScratchT<T>& parent, const BodyScratchT<T>& child) {
    const bool appended = parent.inertiaChildren.append(&child.inertiaToParent) &&
                          parent.biasChildren.append(&child.biasToParent) &&
                          parent.forceChildren.append(&child.forceToParent) &&
                          parent.momentumChildren.append(&child.momentumToParent);
    if (!appended) {
      std::fprintf(stderr, "figures: a body has more than %d children\n", kMaxChildren);
      std::abort();
    }
  }
};

using BodyScratch = BodyScratchT<double>;
using Workspace = WorkspaceT<double>;

FIGURES_ISA_END
