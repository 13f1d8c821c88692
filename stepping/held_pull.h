// The pull on a held figure, as the stepping computes it: from the point held and the pointer
// that the shell hands over, the drawn chain, its Jacobian, the inverse mass matrix applied to
// the Jacobian's rows, and the pull's law (dynamics/pull.h), as joint torques of one step.
#pragma once

#include "dynamics/controller.h"
#include "dynamics/pull.h"
#include "model/model.h"
#include "stepping/batch.h"

// A point of a figure held by the user, and the pointer in the scene that pulls it.
struct HeldPoint {
  Grab grab;
  double targetX = 0.0;
  double targetY = 0.0;
};

// The pull on the held figure for one step, from its momenta p and angles q at the step's start,
// its pivot in the scene (originX, originY) and the pointer (targetX, targetY). M^-1 jx and
// M^-1 jy come from one evaluation of twoLanes (a two-lane stepper): the velocity recursion
// turns any vector of momenta into the velocities that have them.
HeldFigure pullOf(const Model& model, FigureStepper& twoLanes, const double* p, const double* q,
                  const Grab& grab, double originX, double originY, double targetX, double targetY);

// The same for the held point of a block of figures: its pivot from the grid's side.
HeldFigure pullOf(const Model& model, FigureStepper& twoLanes, const FigureBlock& figures,
                  const HeldPoint& held);
