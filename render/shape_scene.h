// Drawing the grid of a model from a file: the triangles of every body's shapes
// (render/shapes.h) in one vertex array, refilled each frame without allocating once it is
// large enough, sent in one buffer and drawn with one call, as the batched drawing of the figure
// (a grid too large for one array of a few megabytes in as many calls as it takes).
#pragma once

#include "model/model.h"
#include "render/scene_walk.h"

// Clears to white and draws the figures of a side by side grid from their joint angles, the
// highlighted body mixed with orange, every shape and joint's dot a few pixels across at least
// (pixel: the scene units of a screen pixel). A context must be current. Does not swap buffers.
void drawShapeScene(const Model& model, const double* angles, int side,
                    const Highlight& highlight = {}, double pixel = 0.0);

// The buffer of drawShapeScene is gone with a lost context: forget its name.
void forgetShapeScene();
