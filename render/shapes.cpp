#include "render/shapes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "numerics/exact_sine.h"

namespace {

// The sides of the polygon that draws an ellipse and of a joint's dot; the dot's and a mesh's
// marker's size, in scene units. A small one on the screen takes fewer (kSmallSides): an
// ellipse up to kSmallEllipsePixels across, a dot up to kSmallDotPixels, where more sides would
// not be seen and would only make a grid of many figures slow to draw.
constexpr int kEllipseSides = 16;
constexpr int kDotSides = 8;
constexpr int kSmallEllipseSides = 8;
constexpr int kSmallDotSides = 4;
constexpr double kSmallEllipsePixels = 8.0;
constexpr double kSmallDotPixels = 8.0;
constexpr double kJointDot = 0.12;
constexpr double kMeshMarker = 0.15;
constexpr float kJointColour[4] = {0.15f, 0.15f, 0.15f, 1.0f};
// However far the view is zoomed out, a shape is drawn at least this many screen pixels across
// and a joint's dot this many in diameter.
constexpr double kLeastShapePixels = 3.0;
constexpr double kLeastDotPixels = 5.0;

// A shape's own frame in the scene, from its body's: moved to its centre, turned by its yaw; its
// half extents there, and the sides of its outline where it is an ellipse.
struct PlacedShape {
  DrawnFrame frame;
  VisualShape::Kind kind;
  double hx, hy;
  int sides = kEllipseSides;
};

// pixel: the scene units of a screen pixel (0: no least size).
PlacedShape placed(const VisualShape& shape, const DrawnFrame& body, double scale, double pixel) {
  const double least = 0.5 * kLeastShapePixels * pixel;
  PlacedShape p{body, shape.kind, std::max(0.5 * scale * shape.sizeX, least),
                std::max(0.5 * scale * shape.sizeY, least)};
  if (pixel > 0.0 && 2.0 * std::max(p.hx, p.hy) <= kSmallEllipsePixels * pixel) {
    p.sides = kSmallEllipseSides;
  }
  p.frame.translate(scale * shape.x, scale * shape.y);
  if (shape.yaw != 0.0) {
    double sine = 0.0, cosine = 1.0;
    portableSinCos(shape.yaw, sine, cosine);
    p.frame.rotate(sine, cosine);
  }
  if (shape.kind == VisualShape::Kind::kMesh) p.hx = p.hy = std::max(kMeshMarker, least);
  return p;
}

// The joint's dot of a body, as an ellipse of its own.
PlacedShape jointDot(const DrawnFrame& body, double pixel) {
  const double radius = std::max(0.5 * kJointDot, 0.5 * kLeastDotPixels * pixel);
  const bool small = pixel > 0.0 && 2.0 * radius <= kSmallDotPixels * pixel;
  return {body, VisualShape::Kind::kSphere, radius, radius, small ? kSmallDotSides : kDotSides};
}

// The corners of an outline: a box's or a mesh's four, an ellipse's polygon.
int cornersOf(VisualShape::Kind kind, int sides) {
  return kind == VisualShape::Kind::kBox || kind == VisualShape::Kind::kMesh ? 4 : sides;
}

// The corners of a regular polygon of the given sides on the unit circle, counterclockwise from
// (1, 0): computed once for each of the polygons drawn, not for every shape of every frame.
struct UnitPolygon {
  double cosine[kEllipseSides], sine[kEllipseSides];
  explicit UnitPolygon(int sides) {
    for (int i = 0; i < sides; ++i) {
      const double a = 2.0 * std::numbers::pi * i / sides;
      cosine[i] = std::cos(a);
      sine[i] = std::sin(a);
    }
  }
};

const UnitPolygon& unitPolygon(int sides) {
  static_assert(kSmallEllipseSides == kDotSides, "the three polygons below are all that is drawn");
  static const UnitPolygon smallDot(kSmallDotSides), dot(kDotSides), ellipse(kEllipseSides);
  return sides == kSmallDotSides ? smallDot : sides == kDotSides ? dot : ellipse;
}

// The shape's outline, counterclockwise in its frame: a box's four corners, a mesh's diamond, an
// ellipse's polygon.
int outline(const PlacedShape& p, double* u, double* v) {
  switch (p.kind) {
    case VisualShape::Kind::kBox:
      u[0] = -p.hx, v[0] = -p.hy, u[1] = p.hx, v[1] = -p.hy;
      u[2] = p.hx, v[2] = p.hy, u[3] = -p.hx, v[3] = p.hy;
      return 4;
    case VisualShape::Kind::kMesh:
      u[0] = -p.hx, v[0] = 0.0, u[1] = 0.0, v[1] = -p.hy;
      u[2] = p.hx, v[2] = 0.0, u[3] = 0.0, v[3] = p.hy;
      return 4;
    case VisualShape::Kind::kCylinder:
    case VisualShape::Kind::kSphere: {
      const UnitPolygon& unit = unitPolygon(p.sides);
      for (int i = 0; i < p.sides; ++i) {
        u[i] = p.hx * unit.cosine[i];
        v[i] = p.hy * unit.sine[i];
      }
      return p.sides;
    }
  }
  return 0;
}

void addShape(const PlacedShape& p, const float* colour, std::vector<ShapeVertex>& out) {
  double u[kEllipseSides], v[kEllipseSides];
  const int corners = outline(p, u, v);  // at most kEllipseSides
  uint8_t bytes[4];
  for (int c = 0; c < 4; ++c) {
    bytes[c] = static_cast<uint8_t>(std::lround(255.0f * std::clamp(colour[c], 0.0f, 1.0f)));
  }
  const auto vertex = [&](int i) {
    double x = 0.0, y = 0.0;
    p.frame.toScene(u[i], v[i], x, y);
    out.push_back(
        {static_cast<float>(x), static_cast<float>(y), {bytes[0], bytes[1], bytes[2], bytes[3]}});
  };
  // A fan from the first corner: every outline here is convex.
  for (int i = 1; i + 1 < corners; ++i) {
    vertex(0);
    vertex(i);
    vertex(i + 1);
  }
}

// The point of a shape's drawn outline nearest to (u, v) of its frame, and how far it is (0
// inside): the polygon that is drawn, so that a press takes what it sees.
double nearestOnShape(const PlacedShape& p, double u, double v, double& nu, double& nv) {
  double cu[kEllipseSides], cv[kEllipseSides];
  const int corners = outline(p, cu, cv);
  bool inside = true;
  double nearest = HUGE_VAL;
  for (int i = 0; i < corners; ++i) {
    const int j = (i + 1) % corners;
    const double eu = cu[j] - cu[i], ev = cv[j] - cv[i];
    const double du = u - cu[i], dv = v - cv[i];
    // Counterclockwise: inside is on every edge's left.
    if (eu * dv - ev * du < 0.0) inside = false;
    const double length = eu * eu + ev * ev;
    const double t = length > 0.0 ? std::clamp((du * eu + dv * ev) / length, 0.0, 1.0) : 0.0;
    const double pu = cu[i] + t * eu, pv = cv[i] + t * ev;
    const double distance = std::hypot(u - pu, v - pv);
    if (distance < nearest) {
      nearest = distance;
      nu = pu;
      nv = pv;
    }
  }
  if (inside) {
    nu = u;
    nv = v;
    return 0.0;
  }
  return nearest;
}

void figureFrames(const Model& model, const double* angles, int side, int64_t figure, double scale,
                  DrawnFrame* frames) {
  double x = 0.0, y = 0.0;
  drawnPivot(model, static_cast<int32_t>(figure / side), static_cast<int32_t>(figure % side), side,
             x, y);
  drawnFrames(model, angles + figure * model.count(), x, y, scale, frames);
}

}  // namespace

int64_t treeFigureVertices(const Model& model) {
  int64_t corners = 0;
  for (const Body& body : model.bodies) {
    for (const VisualShape& shape : body.visuals) {
      corners += 3 * (cornersOf(shape.kind, kEllipseSides) - 2);
    }
    corners += 3 * (kDotSides - 2);
  }
  return corners;
}

void shapeTriangles(const Model& model, const double* angles, int side, int64_t first, int64_t last,
                    const Highlight& highlight, std::vector<ShapeVertex>& vertices,
                    std::vector<DrawnFrame>& frames, double pixel) {
  vertices.clear();
  frames.resize(static_cast<size_t>(model.count()));
  const double scale = drawScale(model);
  for (int64_t f = first; f < last; ++f) {
    figureFrames(model, angles, side, f, scale, frames.data());
    for (int b = 0; b < model.count(); ++b) {
      const bool lit = highlight.is(f, b);
      for (const VisualShape& shape : model.bodies[b].visuals) {
        float colour[4] = {shape.colour[0], shape.colour[1], shape.colour[2], 1.0f};
        if (lit) {
          const float w = kHighlightColour[3];
          for (int i = 0; i < 3; ++i) colour[i] = (1.0f - w) * colour[i] + w * kHighlightColour[i];
        }
        addShape(placed(shape, frames[b], scale, pixel), colour, vertices);
      }
      addShape(jointDot(frames[b], pixel), kJointColour, vertices);
    }
  }
}

bool pickShapeBody(const Model& model, const double* angles, int side, double sceneX, double sceneY,
                   double radius, Pick& pick, double pixel) {
  std::vector<DrawnFrame> frames(static_cast<size_t>(model.count()));
  const double scale = drawScale(model);
  const int64_t figures = int64_t{side} * side;
  bool inside = false, found = false;
  double nearest = radius;
  for (int64_t f = 0; f < figures; ++f) {
    figureFrames(model, angles, side, f, scale, frames.data());
    for (int b = 0; b < model.count(); ++b) {
      const auto consider = [&](const PlacedShape& p) {
        double u = 0.0, v = 0.0, nu = 0.0, nv = 0.0;
        p.frame.fromScene(sceneX, sceneY, u, v);
        const double distance = nearestOnShape(p, u, v, nu, nv);
        if (distance > 0.0 && (inside || distance > nearest)) return;
        if (distance == 0.0) inside = true;
        nearest = distance;
        found = true;
        double x = 0.0, y = 0.0;
        p.frame.toScene(nu, nv, x, y);
        pick.figure = f;
        pick.body = b;
        frames[b].fromScene(x, y, pick.x, pick.y);
      };
      for (const VisualShape& shape : model.bodies[b].visuals) {
        consider(placed(shape, frames[b], scale, pixel));
      }
      consider(jointDot(frames[b], pixel));
    }
  }
  return found;
}

void drawnShapePoint(const Model& model, const double* angles, int side, int64_t figure, int body,
                     double x, double y, double& sceneX, double& sceneY) {
  std::vector<DrawnFrame> frames(static_cast<size_t>(model.count()));
  figureFrames(model, angles, side, figure, drawScale(model), frames.data());
  frames[static_cast<size_t>(body)].toScene(x, y, sceneX, sceneY);
}
