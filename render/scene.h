// Drawing the grid of figures and the fixed camera. The walk of the scene is render/scene_walk.h;
// two back ends draw it: the immediate one here, one bind and one glBegin/glEnd per sprite (the
// reference), and the batched one of render/batched_scene.h.
#pragma once

#include <cstdint>

#include "render/camera.h"
#include "render/scene_walk.h"
#include "render/sprite.h"

enum class DrawMode { kImmediate, kBatched };

// Viewport, perspective projection and camera for a window of width by height pixels. A height
// of 0 (a minimised window) is skipped.
void reshapeScene(int width, int height, const Camera& camera);

// Clears to white and sets what both back ends draw with: the alpha test and texturing.
void beginScene();

// Draws the figures of a side by side grid from their joint angles (see walkScene), one sprite
// at a time through OpenGL's matrix stack, the highlighted sprite tinted. Does not swap buffers.
void drawScene(const double* angles, int side, HeadWobble& wobble, const Highlight& highlight = {});

// What is drawn between the two is highlighted: each texel's colour mixed with kHighlightColour's
// (in its alpha's share), its alpha the texture's, so the outline stays. Both back ends draw the
// highlighted sprite so (the texture environment's interpolating combiner).
void beginHighlight();
void endHighlight();

// The line of a pull, drawn over the scene by either back end: from the held point to the
// pointer (scene coordinates), with a small square of kPullEndPixels at each end, pixel being
// the scene units of a pixel.
constexpr float kPullLineColour[4] = {0.85f, 0.1f, 0.1f, 1.0f};
constexpr double kPullEndPixels = 3.0;
void drawPullLine(double fromX, double fromY, double toX, double toY, double pixel);

// The forces' arrows, in kForceColour: a straight arrow from (x, y) along (dx, dy); an arc of
// radius r about (x, y) sweeping the angle turn (radians, counterclockwise where positive) from
// the angle start, with its head at its end. pixel: the scene units of a screen pixel.
constexpr float kForceColour[4] = {0.1f, 0.55f, 0.15f, 1.0f};
void drawForceArrow(double x, double y, double dx, double dy, double pixel);
void drawTorqueArc(double x, double y, double r, double start, double turn, double pixel);

// A red cross over the cell of each figure stopped (stopped[f] not 0, f = side * column + row):
// it stays where its state was last finite.
void drawStoppedMarks(const uint8_t* stopped, int side);

// One sprite as a quad at the origin of the current model-view matrix.
void drawSprite(const Sprite& sprite);
