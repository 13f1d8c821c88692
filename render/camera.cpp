/*
 * Maps window pixels to points on the plane z = 0, using the half height that the field of view
 * covers at the camera's distance, and derives zoomed, panned and bounded cameras from that
 * mapping. A zoom finds the scene point under the pointer, changes the distance, then pans so that
 * point sits under the pointer again.
 */
#include "render/camera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// At distance 110 and 45 degrees, tan 22.5° ≈ 0.414, so about 45.6 units.
double halfHeightAtPlane(const Camera& camera) {
  return std::tan(kFieldOfView * 0.5 * std::numbers::pi / 180.0) * camera.distance;
}

// The nearest a camera comes: a figure a quarter as large again as in the ten by ten grid.
constexpr double kNearest = kCameraDistance / 4.0;

}  // namespace

Camera gridCamera(int side, double eyeX, double eyeY, double eyeZ) {
  Camera camera{eyeX, eyeY - 2.0, eyeZ};
  // The distance scales with the side: a side twice the grid's gives twice eyeZ.
  if (side != kGridSide) camera.distance = eyeZ * side / kGridSide;
  return camera;
}

double nearPlane(const Camera& camera) {
  return camera.distance / 1100.0;  // 0.1 at kCameraDistance
}

double farPlane(const Camera& camera) {
  return camera.distance + 10.0;
}

void sceneAtWindow(const Camera& camera, int width, int height, double x, double y, double& sceneX,
                   double& sceneY) {
  const double halfHeight = halfHeightAtPlane(camera);
  const double aspect = static_cast<double>(width) / static_cast<double>(height);
  // x = 0 is the left edge; y is flipped because window rows count downward.
  sceneX = camera.centreX + (2.0 * x / width - 1.0) * halfHeight * aspect;
  sceneY = camera.centreY + (1.0 - 2.0 * y / height) * halfHeight;
}

double sceneUnitsPerPixel(const Camera& camera, int height) {
  return 2.0 * halfHeightAtPlane(camera) / height;
}

Camera zoomedAbout(const Camera& camera, const Camera& home, int width, int height, double x,
                   double y, double factor) {
  double sceneX = 0.0, sceneY = 0.0;
  sceneAtWindow(camera, width, height, x, y, sceneX, sceneY);
  Camera zoomed = camera;
  // The lower bound takes the smaller of kNearest and home's distance, so a home nearer than
  // kNearest still gives a valid clamp range.
  zoomed.distance =
      std::clamp(camera.distance / factor, std::min(kNearest, home.distance), home.distance);
  return pannedTo(zoomed, width, height, x, y, sceneX, sceneY);
}

Camera pannedTo(const Camera& camera, int width, int height, double x, double y, double sceneX,
                double sceneY) {
  double atX = 0.0, atY = 0.0;
  sceneAtWindow(camera, width, height, x, y, atX, atY);
  Camera moved = camera;
  moved.centreX = camera.centreX + (sceneX - atX);
  moved.centreY = camera.centreY + (sceneY - atY);
  return moved;
}

Camera keptInView(const Camera& camera, const Camera& home, int width, int height) {
  const double halfHeight = halfHeightAtPlane(home);
  const double halfWidth = halfHeight * static_cast<double>(width) / static_cast<double>(height);
  Camera kept = camera;
  kept.centreX = std::clamp(camera.centreX, home.centreX - halfWidth, home.centreX + halfWidth);
  kept.centreY = std::clamp(camera.centreY, home.centreY - halfHeight, home.centreY + halfHeight);
  return kept;
}
