// A model as it is drawn: each body's frame in the scene, the model's own frames scaled so that
// its reach spans about a figure's cell, or, for a model with sprites, its joints where its skin
// draws them. The drawing, the picking and the pull on a held body (stepping/held_pull.h) all
// place the bodies by it, so the point that the user takes hold of is the point that the pull
// acts on.
#pragma once

#include "model/drawn_figure.h"
#include "model/model.h"

// Scene units a model unit (metre) is drawn with: the disc that it sweeps (Model::drawnReach)
// 3.5 units in radius, within its cell of 8 by 9; 1 for a model drawn with sprites, whose joints
// the skin places in scene units.
double drawScale(const Model& model);

// How far the middle of a figure's cell lies below the pivot of the built-in figure, which
// hangs from it (its torso and legs about 7 units down, its head 1.5 up).
constexpr double kCellCentreBelowPivot = 3.0;

// Where the World's origin of the figure in column and row of a side by side grid is drawn: the
// built-in figure's pivot for sprites, the middle of the cell for shapes.
void drawnPivot(const Model& model, int32_t column, int32_t row, int side, double& x, double& y);

// Each body's frame in the scene for the angles q of one figure, its pivot at (originX, originY),
// scale scene units a metre: frames[b] = frames[parent] (or the pivot), moved to the joint (to
// where the skin draws it, for sprites),
// turned by its yaw, turned over where the joint turns about -z, turned by q[b]; composed in
// double with sines and cosines that are the same on every platform. frames holds count().
void drawnFrames(const Model& model, const double* q, double originX, double originY, double scale,
                 DrawnFrame* frames);

// Each body's own frame for the angles q, in metres from the World's origin, whatever its skin
// draws: as drawnFrames at scale 1 with the joints where the model places them. frames holds
// count().
void bodyFrames(const Model& model, const double* q, DrawnFrame* frames);

// +1 where a drawn frame turns as the scene does (its joint's angle counterclockwise), -1 where
// it is turned over.
inline double turnOf(const DrawnFrame& frame) {
  return frame.a * frame.d - frame.b * frame.c < 0.0 ? -1.0 : 1.0;
}
