// What lies under a point of the scene: the sprite drawn there. No graphics calls.
#pragma once

#include <cstdint>

#include "render/camera.h"
#include "render/scene_walk.h"

// A sprite that a point picks: its figure, the sprite, and the point in the sprite's own frame
// (where its quad is drawn, scene units). The head picks the torso: a point on it comes back as
// the torso's, in the torso's frame.
struct Pick {
  int64_t figure = -1;
  int body = 0;  // the body of the sprite or shape picked (the head picks the torso)
  double x = 0.0;
  double y = 0.0;
};

// The topmost drawn sprite (the last painted, a picture that loaded: texture not 0) with a drawn
// pixel (alpha above one half) under the scene point, from the angles of a side by side grid and
// the head wobble of the frame on screen; else the one whose nearest drawn pixel is within radius
// (scene units) of it, the point then moved to that pixel's middle. False when no sprite is that
// near. A picture without alpha is drawn whole: the nearest point of its quad.
bool pickSprite(const double* angles, int side, const HeadWobble& wobble, double sceneX,
                double sceneY, double radius, Pick& pick);

// Where a point of one sprite of one figure of a side by side grid is drawn in the scene.
void drawnPoint(const double* angles, int side, int64_t figure, int sprite, double x, double y,
                double& sceneX, double& sceneY);
