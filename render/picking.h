// What lies under a point of the window: the camera's view of the scene turned back into scene
// coordinates, and the sprite drawn there. No graphics calls.
#pragma once

#include <cstdint>

#include "render/scene_walk.h"

// The camera of the scene: at `distance` from the plane z = 0, looking at (centreX, centreY)
// along -z with y up, through a perspective of kFieldOfView degrees (vertical).
constexpr double kFieldOfView = 45.0;
struct Camera {
  double centreX = 0.0;
  double centreY = -2.0;
  double distance = 110.0;
};

// The scene point (on z = 0) under the window point (x, y) of a width by height window: x from
// its left edge, y from its top edge, in pixels (a pixel's centre is at +0.5).
void sceneAtWindow(const Camera& camera, int width, int height, double x, double y, double& sceneX,
                   double& sceneY);

// Scene units per pixel of a window height pixels tall, on the plane z = 0.
double sceneUnitsPerPixel(const Camera& camera, int height);

// A sprite that a point picks: its figure, the sprite, and the point in the sprite's own frame
// (where its quad is drawn, scene units). The head picks the torso: a point on it comes back as
// the torso's, in the torso's frame.
struct Pick {
  int64_t figure = -1;
  int sprite = 0;
  double x = 0.0;
  double y = 0.0;
};

// The topmost drawn sprite (the last painted, a picture that loaded: texture not 0) whose quad
// holds the scene point, from the figures' angles and the head wobble of the frame on screen;
// else the nearest whose quad is within radius (scene units) of it, the point then moved onto
// the quad's edge. False when no sprite is that near.
bool pickSprite(const double* angles, const HeadWobble& wobble, double sceneX, double sceneY,
                double radius, Pick& pick);

// Where a point of one sprite of one figure is drawn in the scene, from the figures' angles.
void drawnPoint(const double* angles, int64_t figure, int sprite, double x, double y,
                double& sceneX, double& sceneY);
