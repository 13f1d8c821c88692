// The camera: where it looks from, how the window's points map to the scene's, and the zoom and
// pan that move it. No graphics calls (reshapeScene, render/scene.h, hands it to OpenGL).
#pragma once

#include "model/grid.h"

// How far the camera of the ten by ten grid stands from the figures' plane.
constexpr double kCameraDistance = 110.0;

// At `distance` from the plane z = 0, looking at (centreX, centreY) along -z with y up, through
// a perspective of kFieldOfView degrees (vertical).
constexpr double kFieldOfView = 45.0;
struct Camera {
  double centreX = 0.0;
  double centreY = -2.0;
  double distance = kCameraDistance;
};

// The camera that frames a side by side grid from the eye (eyeX, eyeY, eyeZ) that frames the
// ten by ten one, looking at (eyeX, eyeY - 2): for ten, that camera itself; for another side,
// as far off as the grid is larger (or nearer), so that it fills the window alike.
Camera gridCamera(int side, double eyeX, double eyeY, double eyeZ);

// The depth range of the perspective: what the ten by ten camera had (0.1 to 120 at
// kCameraDistance), for any distance.
double nearPlane(const Camera& camera);
double farPlane(const Camera& camera);

// The scene point (on z = 0) under the window point (x, y) of a width by height window: x from
// its left edge, y from its top edge, in pixels (a pixel's centre is at +0.5).
void sceneAtWindow(const Camera& camera, int width, int height, double x, double y, double& sceneX,
                   double& sceneY);

// Scene units per pixel of a window height pixels tall, on the plane z = 0.
double sceneUnitsPerPixel(const Camera& camera, int height);

// The camera moved nearer by factor (above 1: in, below 1: out), the scene point under the
// window point (x, y) staying there; the distance kept between the nearest that shows a figure
// at about the ten by ten grid's size four times over and the grid's own framing, home.
Camera zoomedAbout(const Camera& camera, const Camera& home, int width, int height, double x,
                   double y, double factor);

// The camera with its centre kept within what home shows in a width by height window, so that
// no pan or zoom leaves the grid out of view.
Camera keptInView(const Camera& camera, const Camera& home, int width, int height);

// The camera moved so that the scene point (sceneX, sceneY) lies under the window point (x, y).
Camera pannedTo(const Camera& camera, int width, int height, double x, double y, double sceneX,
                double sceneY);
