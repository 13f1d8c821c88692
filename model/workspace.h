// The scratch of one evaluation, apart from the model's constants: per-body records, sized from
// the model once. Generic over the scalar T, so that one workspace of packs serves a batch of
// figures in lockstep.
#pragma once

#include <vector>

#include "model/model.h"
#include "numerics/lanes.h"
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
};

// Everything an evaluation writes, for a model of `bodies` bodies.
template <class T>
struct WorkspaceT {
  explicit WorkspaceT(int bodies)
      : body(static_cast<size_t>(bodies)),
        jointSin(static_cast<size_t>(bodies)),
        jointCos(static_cast<size_t>(bodies)),
        jointTorque(static_cast<size_t>(bodies)) {}
  explicit WorkspaceT(const Model& model) : WorkspaceT(model.count()) {}

  // Whether it was sized for model: each algorithm checks this at its entry.
  bool fits(const Model& model) const { return body.size() == model.bodies.size(); }

  std::vector<BodyScratchT<T>> body;
  // The World's records as a root's pass reads them: its gravity and velocity in every lane.
  Vec3T<T> worldGravity;
  SpatialVectorT<T> worldVelocity;
  std::vector<T> jointSin;
  std::vector<T> jointCos;
  std::vector<T> jointTorque;
};

using BodyScratch = BodyScratchT<double>;
using Workspace = WorkspaceT<double>;

FIGURES_ISA_END
