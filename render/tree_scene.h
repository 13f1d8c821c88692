// Drawing the grid of a model from a file: every body's visual shapes, flat in the plane of
// motion and in their colours, each figure at its place of the grid, scaled so that the model's
// reach spans about a figure's cell. A mesh is drawn as a marker at its origin (the program
// reads no mesh files). Immediate OpenGL, as the reference drawing of the figure.
#pragma once

#include "model/tree_model.h"

// Scene units a model unit (metre) is drawn with.
double treeDrawScale(const TreeModel& model);

// Clears to white and draws the figures of a side by side grid from their joint angles. Does not
// swap buffers.
void drawTreeScene(const TreeModel& model, const double* angles, int side);
