// A model from a file as shapes in the scene, without graphics calls: every body's visual shapes
// flat in the plane of motion and in their colours, each figure at its place of the grid, as the
// triangles that the drawing sends in one vertex array (render/shape_scene.h), and the body that
// a point of the scene picks. A box is its rectangle, a cylinder or a sphere the ellipse of its
// extents, a mesh a small diamond at its origin (the program reads no mesh files); each joint is
// a dark dot. Bodies are placed by their drawn frames (model/drawn_frames.h).
#pragma once

#include <cstdint>
#include <vector>

#include "model/drawn_frames.h"
#include "render/picking.h"
#include "render/scene_walk.h"

// One corner of a drawn triangle: its place in the scene and its colour (RGBA, 0 to 255).
struct ShapeVertex {
  float x, y;
  uint8_t colour[4];
};

// The corners of one figure's triangles: the same for every figure of the model.
int64_t treeFigureVertices(const Model& model);

// The triangles of figures first to last - 1 of a side by side grid of the model's figures, from
// their joint angles, in the order they are painted (figure by figure, body by body, each body's
// shapes, then its joint's dot), the highlighted body's colours mixed with kHighlightColour.
// vertices and frames are refilled (their capacity kept: no allocation once they are large
// enough). pixel, the scene units of a screen pixel, sets the least size that a shape and a
// joint's dot are drawn at, a few pixels (0: their own sizes).
void shapeTriangles(const Model& model, const double* angles, int side, int64_t first, int64_t last,
                    const Highlight& highlight, std::vector<ShapeVertex>& vertices,
                    std::vector<DrawnFrame>& frames, double pixel = 0.0);

// The topmost drawn body (the last painted) whose shape or joint's dot holds the scene point,
// else the body of the nearest shape within radius (scene units) of it, the point then moved
// onto the shape's edge; the point in the body's drawn frame (scene units). False when no shape
// is that near. The shapes as shapeTriangles draws them at the same pixel.
bool pickShapeBody(const Model& model, const double* angles, int side, double sceneX, double sceneY,
                   double radius, Pick& pick, double pixel = 0.0);

// Where a point of one body of one figure (in the body's drawn frame) is drawn in the scene.
void drawnShapePoint(const Model& model, const double* angles, int side, int64_t figure, int body,
                     double x, double y, double& sceneX, double& sceneY);
