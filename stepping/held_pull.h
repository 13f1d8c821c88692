// The pull on a held figure, as the stepping computes it: from the point held and the pointer
// that the shell hands over, the drawn chain, its Jacobian, the inverse mass matrix applied to
// the Jacobian's rows, and the pull's law (dynamics/pull.h), as joint torques of one step.
#pragma once

#include <memory>
#include <vector>

#include "dynamics/controller.h"
#include "dynamics/evaluation.h"
#include "dynamics/pull.h"
#include "model/drawn_frames.h"
#include "stepping/batch.h"

// The scratch of a tree model's pull, sized from the model once: one scalar evaluation, the
// Jacobian's rows and their images under M^-1, the figure's joint velocities, the drawn frames.
struct PullScratch {
  explicit PullScratch(const Model& model);
  // M^-1 of the Jacobian's two rows at once: one evaluation of two lanes, by the model's derived
  // kernel where it has one; its inputs and outputs lane-major, the forcing none (the
  // velocities alone are read).
  std::unique_ptr<Stepper> twoLanes;
  std::vector<double> pIn, qIn, zero, pdotOut, qdotOut;
  // The figure's own joint rates, for a model whose pull has bounds: one scalar evaluation.
  WorkspaceT<double> workspace;
  ForcingT<double> forcing;
  std::vector<double> jx, jy, mx, my, pdot, qdot;
  std::vector<DrawnFrame> frames;
};

// The pull on the held figure of a block for one step, into held (sized for the model): the
// drawn point is the body's point in its drawn frame (model/drawn_frames.h: its sprite's, for the
// built-in figure), the chain its joints up to the World, M^-1 from the tree's own velocity
// recursion, and the law (pullLaw) within the model's bounds (pullMostReaches,
// pullMostJointRate; the built-in figure has none). A body the model does not have pulls
// nothing.
void pullOf(const Model& model, PullScratch& scratch, const FigureBlock& figures,
            const HeldPoint& point, HeldFigure& held);
