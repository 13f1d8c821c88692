// The pull on a held figure, as the stepping computes it: from the point held and the pointer
// that the shell hands over, the drawn chain, its Jacobian, the inverse mass matrix applied to
// the Jacobian's rows, and the pull's law (dynamics/pull.h), as joint torques of one step.
#pragma once

#include <vector>

#include "dynamics/controller.h"
#include "dynamics/pull.h"
#include "dynamics/tree_evaluation.h"
#include "model/drawn_tree.h"
#include "stepping/batch.h"

// A point of a figure held by the user, and the pointer in the scene that pulls it.
struct HeldPoint {
  Grab grab;
  double targetX = 0.0;
  double targetY = 0.0;
};

// The scratch of a tree model's pull, sized from the model once: one scalar evaluation, the
// Jacobian's rows and their images under M^-1, the figure's joint velocities, the drawn frames.
struct TreePullScratch {
  explicit TreePullScratch(const TreeModel& model);
  TreeWorkspaceT<double> workspace;
  TreeForcingT<double> forcing;  // none: the velocities alone are read
  std::vector<double> jx, jy, mx, my, pdot, qdot;
  std::vector<DrawnFrame> frames;
};

// The pull on the held figure of a block for one step, into held (sized for the model): the
// drawn point is the body's point in its drawn frame (model/drawn_tree.h: its sprite's, for the
// built-in figure), the chain its joints up to the World, M^-1 from the tree's own velocity
// recursion, and the law (pullLaw) within the model's bounds (pullMostReaches,
// pullMostJointRate; the built-in figure has none). A body the model does not have pulls
// nothing.
void treePullOf(const TreeModel& model, TreePullScratch& scratch, const FigureBlock& figures,
                const HeldPoint& point, HeldTreeFigure& held);
