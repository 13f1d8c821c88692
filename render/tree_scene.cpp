#include "render/tree_scene.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "model/drawn_figure.h"
#include "render/scene.h"

namespace {

// A body's frame in the scene: its joint's place, the direction of its x axis and the sign of
// its y axis (turned over where a joint turns about -z).
struct PlaneFrame {
  double x = 0.0, y = 0.0, angle = 0.0, sign = 1.0;
  void toScene(double u, double v, double scale, double& sx, double& sy) const {
    sx = x + scale * (std::cos(angle) * u - std::sin(angle) * sign * v);
    sy = y + scale * (std::sin(angle) * u + std::cos(angle) * sign * v);
  }
};

// One shape: a box as its rectangle, a cylinder or a sphere as the ellipse of its extents, a mesh
// as a small diamond at its origin.
void drawShape(const VisualShape& shape, const PlaneFrame& frame, double scale, double marker) {
  glColor4f(shape.colour[0], shape.colour[1], shape.colour[2], 1.0f);
  double cx = 0.0, cy = 0.0;
  frame.toScene(shape.x, shape.y, scale, cx, cy);
  const double turn = frame.angle + frame.sign * shape.yaw;
  const double c = std::cos(turn), s = std::sin(turn);
  const auto corner = [&](double u, double v) {
    glVertex2d(cx + c * u - s * v, cy + s * u + c * v);
  };
  const double hx = 0.5 * scale * shape.sizeX, hy = 0.5 * scale * shape.sizeY;
  switch (shape.kind) {
    case VisualShape::Kind::kBox:
      glBegin(GL_QUADS);
      corner(-hx, -hy), corner(hx, -hy), corner(hx, hy), corner(-hx, hy);
      glEnd();
      break;
    case VisualShape::Kind::kCylinder:
    case VisualShape::Kind::kSphere:
      glBegin(GL_TRIANGLE_FAN);
      corner(0.0, 0.0);
      for (int i = 0; i <= 24; ++i) {
        const double a = 2.0 * std::numbers::pi * i / 24;
        corner(hx * std::cos(a), hy * std::sin(a));
      }
      glEnd();
      break;
    case VisualShape::Kind::kMesh:
      glBegin(GL_QUADS);
      corner(-marker, 0.0), corner(0.0, -marker), corner(marker, 0.0), corner(0.0, marker);
      glEnd();
      break;
  }
}

}  // namespace

double treeDrawScale(const TreeModel& model) {
  return 3.5 / std::max(model.reach, 0.05);
}

void drawTreeScene(const TreeModel& model, const double* angles, int side) {
  beginScene();
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_ALPHA_TEST);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  const double scale = treeDrawScale(model), marker = 0.15;
  const int n = model.count();
  std::vector<PlaneFrame> frames(static_cast<size_t>(n));
  for (int column = 0; column < side; ++column) {
    for (int row = 0; row < side; ++row) {
      const double* q = angles + (static_cast<int64_t>(column) * side + row) * n;
      PlaneFrame pivot;
      pivot.x = figureColumnX(column, side);
      pivot.y = figureRowY(row, side);
      for (int b = 0; b < n; ++b) {
        const TreeBody& body = model.bodies[b];
        const PlaneFrame& parent = body.parent < 0 ? pivot : frames[body.parent];
        PlaneFrame& frame = frames[b];
        parent.toScene(body.x, body.y, scale, frame.x, frame.y);
        frame.sign = body.flipped ? -parent.sign : parent.sign;
        frame.angle = parent.angle + parent.sign * body.yaw + frame.sign * q[b];
        for (const VisualShape& shape : body.visuals) drawShape(shape, frame, scale, marker);
        // The joint itself, a dark dot.
        VisualShape dot{VisualShape::Kind::kSphere, 0.0, 0.0, 0.0, 0.12 / scale, 0.12 / scale,
                        {0.15f, 0.15f, 0.15f, 1.0f}};
        drawShape(dot, frame, scale, marker);
      }
    }
  }
  glPopMatrix();
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_ALPHA_TEST);
}
