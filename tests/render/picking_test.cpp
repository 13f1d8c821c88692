// What a point of the window picks, through the camera at any grid and zoom: checked against the
// sprites' corners as the batched drawing places them (another walk of the scene).
#include "render/picking.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "render/shapes.h"
#include "render/sprite_batch.h"

namespace {

// Every sprite drawn, 128 by 32 pixels (1 by 0.25 units), the head 64 by 64.
class Picking : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int k = 0; k < kSpriteCount; ++k) {
      sprites[k].image.width = k == kHeadSprite ? 64 : 128;
      sprites[k].image.height = k == kHeadSprite ? 64 : 32;
      sprites[k].image.texture = 1;
    }
  }
  void TearDown() override {
    for (Sprite& sprite : sprites) sprite.image = SpriteImage{};
  }
  // The angles of a side by side grid, each figure's own.
  static std::vector<double> anglesOf(int side) {
    std::vector<double> angles(static_cast<size_t>(side) * side * kJointCount);
    for (size_t i = 0; i < angles.size(); ++i) angles[i] = 0.37 * static_cast<double>(i % 17) - 3.0;
    return angles;
  }
};

// The window point of a scene point, by the perspective projection written out (the 45-degree
// camera, the viewport), for comparison with sceneAtWindow, which inverts it.
std::pair<double, double> windowPointOf(const Camera& c, int width, int height, double x,
                                        double y) {
  const double focal = 1.0 / std::tan(22.5 * std::numbers::pi / 180.0);
  const double aspect = static_cast<double>(width) / height;
  const double ndcX = (x - c.centreX) * focal / aspect / c.distance;
  const double ndcY = (y - c.centreY) * focal / c.distance;
  return {(ndcX + 1.0) * width / 2.0, (1.0 - ndcY) * height / 2.0};
}

TEST_F(Picking, TheCameraTakesAWindowPointBackToTheScenePointDrawnThere) {
  const Camera ten = gridCamera(10, 0.0, 0.0, 110.0);
  EXPECT_EQ(ten.distance, 110.0);
  EXPECT_EQ(ten.centreY, -2.0);
  EXPECT_EQ(nearPlane(ten), 0.1);
  EXPECT_EQ(farPlane(ten), 120.0);
  for (const Camera& c : {ten, gridCamera(100, 0.0, 0.0, 110.0), Camera{12.5, -7.0, 33.0}}) {
    for (const auto& [w, h] : {std::pair{400, 400}, std::pair{640, 360}}) {
      const auto [px, py] = windowPointOf(c, w, h, 3.25, -11.5);
      double x = 0.0, y = 0.0;
      sceneAtWindow(c, w, h, px, py, x, y);
      EXPECT_NEAR(x, 3.25, 1e-9);
      EXPECT_NEAR(y, -11.5, 1e-9);
    }
  }
}

// Zooming keeps the scene point under the pointer where it was, within the framing of the grid
// and the nearest view; a pan puts the scene point under the pointer.
TEST_F(Picking, ZoomKeepsThePointUnderThePointerAndStaysWithinItsBounds) {
  const Camera home = gridCamera(32, 0.0, 0.0, 110.0);
  Camera c = home;
  double before = 0.0, beforeY = 0.0, after = 0.0, afterY = 0.0;
  sceneAtWindow(c, 400, 400, 123.0, 301.0, before, beforeY);
  c = zoomedAbout(c, home, 400, 400, 123.0, 301.0, 1.25);
  sceneAtWindow(c, 400, 400, 123.0, 301.0, after, afterY);
  EXPECT_NEAR(after, before, 1e-9);
  EXPECT_NEAR(afterY, beforeY, 1e-9);
  EXPECT_NEAR(c.distance, home.distance / 1.25, 1e-9);
  for (int i = 0; i < 100; ++i) c = zoomedAbout(c, home, 400, 400, 200.0, 200.0, 1.25);
  EXPECT_EQ(c.distance, 110.0 / 4.0);  // no nearer than that
  for (int i = 0; i < 100; ++i) c = zoomedAbout(c, home, 400, 400, 200.0, 200.0, 0.8);
  EXPECT_EQ(c.distance, home.distance);  // no further than the whole grid
  c = pannedTo(c, 400, 400, 10.0, 20.0, -5.0, 7.0);
  sceneAtWindow(c, 400, 400, 10.0, 20.0, after, afterY);
  EXPECT_NEAR(after, -5.0, 1e-9);
  EXPECT_NEAR(afterY, 7.0, 1e-9);
}

// However far a pan or a zoom takes the camera, its centre stays within what home shows: the
// window's middle is always over the grid's framing.
TEST_F(Picking, APanIsKeptOverTheGrid) {
  const Camera home = gridCamera(10, 0.0, 0.0, 110.0);
  double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
  sceneAtWindow(home, 600, 400, 0.0, 0.0, left, top);
  sceneAtWindow(home, 600, 400, 600.0, 400.0, right, bottom);
  const struct {
    double x, y;
  } far[] = {{1000.0, 0.0}, {-1000.0, 0.0}, {0.0, 1000.0}, {0.0, -1000.0}, {-500.0, 700.0}};
  for (const auto& to : far) {
    Camera zoomed = zoomedAbout(home, home, 600, 400, 300.0, 200.0, 2.0);
    zoomed = pannedTo(zoomed, 600, 400, 300.0, 200.0, to.x, to.y);
    const Camera kept = keptInView(zoomed, home, 600, 400);
    EXPECT_GE(kept.centreX, left - 1e-9) << to.x << ", " << to.y;
    EXPECT_LE(kept.centreX, right + 1e-9) << to.x << ", " << to.y;
    EXPECT_GE(kept.centreY, bottom - 1e-9) << to.x << ", " << to.y;
    EXPECT_LE(kept.centreY, top + 1e-9) << to.x << ", " << to.y;
    EXPECT_EQ(kept.distance, zoomed.distance);
  }
  // Within bounds, nothing changes.
  const Camera near = pannedTo(home, 600, 400, 300.0, 200.0, 5.0, -7.0);
  const Camera kept = keptInView(near, home, 600, 400);
  EXPECT_EQ(kept.centreX, near.centreX);
  EXPECT_EQ(kept.centreY, near.centreY);
}

// Collects every drawn sprite's frame, as the batched drawing composes it.
struct Frames {
  struct Drawn {
    int64_t figure;
    int sprite;
    DrawnFrame frame;
  };
  std::vector<Drawn> drawn;
  DrawnFrame stack[8];
  int depth = 0;
  void push() {
    stack[depth + 1] = stack[depth];
    ++depth;
  }
  void pop() { --depth; }
  void translate(float x, float y) { stack[depth].translate(x, y); }
  void rotate(float degrees) {
    const double r = degrees * (std::numbers::pi / 180.0);
    stack[depth].rotate(std::sin(r), std::cos(r));
  }
  void sprite(int64_t figure, int k) { drawn.push_back({figure, k, stack[depth]}); }
};

// At every grid side, a point inside a sprite's quad (its middle) picks that sprite where it is
// the last painted there, else one painted later; the head's middle picks the torso, the point
// carried to the torso's frame; a point far from every sprite picks nothing; one just outside
// a quad picks it within the radius only.
TEST_F(Picking, APointPicksTheTopmostSpriteAndTheHeadTheTorso) {
  for (const int side : {1, 3, 10, 32}) {
    SCOPED_TRACE(side);
    const std::vector<double> angles = anglesOf(side);
    const HeadWobble wobble;
    Frames frames;
    HeadWobble walked = wobble;
    walkScene(angles.data(), side, walked, frames);
    ASSERT_EQ(frames.drawn.size(), static_cast<size_t>(side) * side * kSpriteCount);
    int checked = 0;
    for (size_t i = 0; i < frames.drawn.size(); i += 7) {
      const Frames::Drawn& d = frames.drawn[i];
      const double midX = d.sprite == kHeadSprite ? 0.225 : 0.45;  // 0.95 w / 2 - 0.05 w / 2
      double x = 0.0, y = 0.0;
      d.frame.toScene(midX, 0.0, x, y);
      Pick pick;
      ASSERT_TRUE(pickSprite(angles.data(), side, wobble, x, y, 0.0, pick));
      // Picked: this sprite, or one painted after it (over it).
      size_t found = frames.drawn.size();
      for (size_t j = 0; j < frames.drawn.size(); ++j) {
        const int sprite = frames.drawn[j].sprite == kHeadSprite ? kTorso : frames.drawn[j].sprite;
        if (frames.drawn[j].figure == pick.figure && sprite == pick.body) found = j;
      }
      ASSERT_LT(found, frames.drawn.size());
      if (d.sprite == kHeadSprite) {
        EXPECT_EQ(pick.body, kTorso);
      } else {
        EXPECT_TRUE(found >= i || frames.drawn[found + 1].sprite == kHeadSprite) << i;
      }
      // The point picked is where it was, in the picked sprite's frame (the torso's for a head).
      double sx = 0.0, sy = 0.0;
      drawnPoint(angles.data(), side, pick.figure, pick.body, pick.x, pick.y, sx, sy);
      EXPECT_NEAR(sx, x, 1e-9);
      EXPECT_NEAR(sy, y, 1e-9);
      ++checked;
    }
    EXPECT_GT(checked, 0);
    Pick pick;
    EXPECT_FALSE(pickSprite(angles.data(), side, wobble, 1e4, 1e4, 1.0, pick));
  }
  // Just beyond a lone figure's upper arm (the grid of one): within a radius, not without.
  const std::vector<double> still(kJointCount, 0.0);
  Frames frames;
  HeadWobble walked;
  walkScene(still.data(), 1, walked, frames);
  double x = 0.0, y = 0.0;
  frames.drawn[0].frame.toScene(0.45, 0.125 + 0.2, x, y);  // 0.2 above the arm's edge
  Pick pick;
  EXPECT_TRUE(pickSprite(still.data(), 1, HeadWobble{}, x, y, 0.25, pick));
  EXPECT_EQ(pick.body, kRightUpperArm);
  EXPECT_NEAR(pick.y, 0.125, 1e-12);  // moved onto the edge
  EXPECT_FALSE(pickSprite(still.data(), 1, HeadWobble{}, x, y, 0.15, pick));
}

// A sprite is picked where its pixels are drawn (alpha above one half), not anywhere on its quad:
// the lone upper arm, drawn only in its outer quarter (t below 1/4: x above 0.7), is not picked
// on its clear middle; a radius reaches the nearest drawn pixel's middle, and no further.
TEST_F(Picking, ASpriteIsPickedWhereItsPixelsAreDrawn) {
  for (Sprite& sprite : sprites) sprite.image.texture = 0;
  SpriteImage& arm = sprites[kRightUpperArm].image;
  arm.texture = 1;
  arm.bitsPerPixel = 32;
  std::vector<unsigned char> pixels(128 * 32 * 4, 0);
  for (int row = 0; row < 8; ++row) {
    for (int column = 0; column < 128; ++column) pixels[4 * (row * 128 + column) + 3] = 255;
  }
  arm.pixels = pixels.data();
  const std::vector<double> still(kJointCount, 0.0);
  Frames frames;
  HeadWobble walked;
  walkScene(still.data(), 1, walked, frames);
  ASSERT_EQ(frames.drawn[0].sprite, kRightUpperArm);
  const auto at = [&](double u, double v) {
    double x = 0.0, y = 0.0;
    frames.drawn[0].frame.toScene(u, v, x, y);
    return std::pair{x, y};
  };
  Pick pick;
  const auto [midX, midY] = at(0.45, 0.0);
  EXPECT_FALSE(pickSprite(still.data(), 1, HeadWobble{}, midX, midY, 0.0, pick));
  // The nearest drawn pixel: row 7 (x = 0.95 - 7.5 / 32), column 64 (y = -0.125 + 64.5 / 512).
  ASSERT_TRUE(pickSprite(still.data(), 1, HeadWobble{}, midX, midY, 0.3, pick));
  EXPECT_EQ(pick.body, kRightUpperArm);
  EXPECT_NEAR(pick.x, 0.95 - 7.5 / 32.0, 1e-12);
  EXPECT_NEAR(pick.y, -0.125 + 64.5 / 512.0, 1e-12);
  EXPECT_FALSE(pickSprite(still.data(), 1, HeadWobble{}, midX, midY, 0.25, pick));
  const auto [onX, onY] = at(0.8, 0.05);
  ASSERT_TRUE(pickSprite(still.data(), 1, HeadWobble{}, onX, onY, 0.0, pick));
  EXPECT_NEAR(pick.x, 0.8, 1e-12);
  EXPECT_NEAR(pick.y, 0.05, 1e-12);
  // A point that is no point (a pointer mapped through a degenerate camera) picks nothing.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(pickSprite(still.data(), 1, HeadWobble{}, nan, nan, 0.3, pick));
  arm.pixels = nullptr;
}

// --- a model from a file ----------------------------------------------------------------------

// A branching model of boxes, some joints turned over or placed off their parents' x axes, each
// body in a colour of its own: a box each, and a sphere on body 1 and a mesh's marker on body 4.
Model boxModel() {
  ModelDescription description;
  const int parents[5] = {-1, 0, 1, 0, 3};
  for (int b = 0; b < 5; ++b) {
    BodyDescription body;
    body.parent = parents[b];
    body.x = b == 0 ? 0.0 : 0.9;
    body.y = b == 3 ? 0.2 : 0.0;
    body.setYaw(b == 3 ? 0.7 : 0.0);
    body.flipped = b == 2;
    body.mass = 1.0;
    body.centre[0] = 0.45;
    body.inertia[0] = body.inertia[3] = body.inertia[5] = 0.1;
    VisualShape box{VisualShape::Kind::kBox, 0.45, 0.0, b == 4 ? 0.3 : 0.0, 1.0, 0.3};
    box.colour[0] = 0.1f * static_cast<float>(b);
    body.visuals.push_back(box);
    if (b == 1 || b == 4) {
      VisualShape extra = box;
      extra.kind = b == 1 ? VisualShape::Kind::kSphere : VisualShape::Kind::kMesh;
      extra.x = 0.9;
      extra.y = 0.15;
      extra.sizeX = extra.sizeY = 0.5;
      body.visuals.push_back(extra);
    }
    description.bodies.push_back(body);
  }
  Model model;
  std::string error;
  EXPECT_TRUE(modelOf(description, model, error)) << error;
  return model;
}

// Whether (x, y) lies in the triangle a b c, a margin inside its edges.
bool inTriangle(const ShapeVertex* t, double x, double y, double margin) {
  for (int i = 0; i < 3; ++i) {
    const ShapeVertex &a = t[i], &b = t[(i + 1) % 3], &c = t[(i + 2) % 3];
    const double ex = b.x - a.x, ey = b.y - a.y, length = std::hypot(ex, ey);
    const double side = (ex * (y - a.y) - ey * (x - a.x)) / length;
    const double third = (ex * (c.y - a.y) - ey * (c.x - a.x)) / length;
    if (side * (third > 0 ? 1 : -1) < margin) return false;
  }
  return true;
}

// 20,000 points all over a grid of the model pick what the drawing paints last there: checked
// against the drawn triangles, each body known by its colour, each figure by where its triangles
// lie in the array; a point off every shape but near one picks that body at the point of its edge
// nearest, and one far from all picks nothing.
TEST(ShapePicking, APointPicksTheBodyDrawnTopmostThereOrTheNearestEdge) {
  const Model model = boxModel();
  const int side = 3, n = model.count();
  std::vector<double> angles(static_cast<size_t>(side * side * n));
  for (size_t i = 0; i < angles.size(); ++i) angles[i] = 0.61 * static_cast<double>(i % 11) - 3.0;
  std::vector<ShapeVertex> vertices;
  std::vector<DrawnFrame> frames;
  shapeTriangles(model, angles.data(), side, 0, side * side, {}, vertices, frames);
  ASSERT_EQ(static_cast<int64_t>(vertices.size()), side * side * treeFigureVertices(model));
  const size_t perFigure = vertices.size() / (side * side);
  std::mt19937_64 engine(7);
  // The grid's cells, their middles 3 units below the pivots' rows.
  std::uniform_real_distribution<double> x(-11.0, 13.0), y(-15.0, 10.0);
  int inside = 0, near = 0, far = 0;
  for (int i = 0; i < 20000; ++i) {
    const double px = x(engine), py = y(engine);
    SCOPED_TRACE(std::to_string(px) + ", " + std::to_string(py));
    // The last triangle of a body's box that holds the point clearly; a point near any edge, or
    // near a joint's dot, is left out.
    int64_t figure = -1;
    int body = -1;
    bool nearEdge = false;
    for (size_t t = 0; t + 2 < vertices.size(); t += 3) {
      const bool dot = vertices[t].colour[1] < 50;
      if (inTriangle(&vertices[t], px, py, -0.02)) {
        if (dot || !inTriangle(&vertices[t], px, py, 0.02)) nearEdge = true;
        if (!dot) {
          figure = static_cast<int64_t>(t / perFigure);
          body = static_cast<int>(std::lround(vertices[t].colour[0] / 25.5));
        }
      }
    }
    Pick pick;
    const bool picked = pickShapeBody(model, angles.data(), side, px, py, 0.4, pick);
    if (body >= 0 && !nearEdge) {
      ++inside;
      ASSERT_TRUE(picked);
      EXPECT_EQ(pick.figure, figure);
      EXPECT_EQ(pick.body, body);
      double sx = 0.0, sy = 0.0;
      drawnShapePoint(model, angles.data(), side, pick.figure, pick.body, pick.x, pick.y, sx, sy);
      EXPECT_NEAR(sx, px, 1e-9);
      EXPECT_NEAR(sy, py, 1e-9);
    } else if (body < 0 && !nearEdge && picked) {
      // Off every shape: the point taken is on the edge of one of the picked body's shapes or of
      // its joint's dot, within the radius.
      ++near;
      double sx = 0.0, sy = 0.0;
      drawnShapePoint(model, angles.data(), side, pick.figure, pick.body, pick.x, pick.y, sx, sy);
      EXPECT_LE(std::hypot(sx - px, sy - py), 0.4 + 1e-9);
      bool onItsBox = false;
      for (size_t t = pick.figure * perFigure; t < (pick.figure + 1) * perFigure; t += 3) {
        const int b = static_cast<int>(std::lround(vertices[t].colour[0] / 25.5));
        const bool dot = vertices[t].colour[1] < 50;
        onItsBox = onItsBox || (!dot && b == pick.body && inTriangle(&vertices[t], sx, sy, -1e-4));
      }
      // Or on the edge of its joint's dot (0.12 across), at the joint.
      double jx = 0.0, jy = 0.0;
      drawnShapePoint(model, angles.data(), side, pick.figure, pick.body, 0.0, 0.0, jx, jy);
      const bool onItsDot = std::hypot(sx - jx, sy - jy) <= 0.06 + 1e-9;
      EXPECT_TRUE(onItsBox || onItsDot);
    } else if (body < 0 && !nearEdge) {
      ++far;
    }
  }
  EXPECT_GT(inside, 150) << near << " near, " << far << " far";
  EXPECT_GT(near, 50);
  EXPECT_GT(far, 1000);
  Pick pick;
  EXPECT_FALSE(pickShapeBody(model, angles.data(), side, 100.0, 100.0, 0.4, pick));
}

// A chain of six boxes whose root joint is placed off the World's origin.
Model offsetChain() {
  ModelDescription description;
  for (int b = 0; b < 6; ++b) {
    BodyDescription body;
    body.parent = b - 1;
    body.x = b == 0 ? 0.7 : 0.5;
    body.y = b == 0 ? -0.4 : 0.0;
    body.mass = 1.0;
    body.centre[0] = 0.25;
    body.inertia[0] = body.inertia[3] = body.inertia[5] = 0.1;
    body.visuals.push_back({VisualShape::Kind::kBox, 0.25, 0.0, 0.0, 0.6, 0.1});
    description.bodies.push_back(body);
  }
  Model model;
  std::string error;
  EXPECT_TRUE(modelOf(description, model, error)) << error;
  return model;
}

// At any angles and every grid, every drawn corner of a figure lies in its cell (8 units wide, 9
// high, its middle 3 below the pivots' row): the branching boxes and a chain whose root is
// placed off the origin.
TEST(ShapeFraming, EveryFigureStaysInItsCellAtAnyAngles) {
  std::mt19937_64 engine(3);
  std::uniform_real_distribution<double> angle(-3.2, 3.2);
  for (const Model& model : {boxModel(), offsetChain()}) {
    for (int side : {1, 3, 10}) {
      SCOPED_TRACE(side);
      const int n = model.count();
      std::vector<double> angles(static_cast<size_t>(side * side * n));
      std::vector<ShapeVertex> vertices;
      std::vector<DrawnFrame> frames;
      for (int trial = 0; trial < 20; ++trial) {
        for (double& a : angles) a = angle(engine);
        shapeTriangles(model, angles.data(), side, 0, side * side, {}, vertices, frames);
        const size_t perFigure = vertices.size() / static_cast<size_t>(side * side);
        for (size_t v = 0; v < vertices.size(); ++v) {
          const int f = static_cast<int>(v / perFigure);
          const double x = figureColumnX(f / side, side), y = figureRowY(f % side, side) - 3.0;
          ASSERT_LE(std::fabs(vertices[v].x - x), 4.0) << "figure " << f;
          ASSERT_LE(std::fabs(vertices[v].y - y), 4.5) << "figure " << f;
        }
      }
    }
  }
}

// Zoomed far out, a thin box is still drawn 3 pixels across and a joint's dot 5.
TEST(ShapeFraming, ThinLinksAndDotsStayAFewPixelsAcross) {
  ModelDescription description;
  BodyDescription body;
  body.mass = 1.0;
  body.centre[0] = 0.5;
  body.inertia[0] = body.inertia[3] = body.inertia[5] = 0.1;
  body.visuals.push_back({VisualShape::Kind::kBox, 0.5, 0.0, 0.0, 1.0, 0.001});
  description.bodies.push_back(body);
  Model model;
  std::string error;
  ASSERT_TRUE(modelOf(description, model, error)) << error;
  const double angles[1] = {0.3};
  const double pixel = 0.05;
  std::vector<ShapeVertex> vertices;
  std::vector<DrawnFrame> frames;
  shapeTriangles(model, angles, 1, 0, 1, {}, vertices, frames, pixel);
  // The box's fan: corners 0, 1, 2 then 0, 2, 3; then the dot's.
  const auto distance = [&](size_t a, size_t b) {
    return std::hypot(vertices[a].x - vertices[b].x, vertices[a].y - vertices[b].y);
  };
  EXPECT_GE(std::fmin(distance(0, 1), distance(1, 2)), 3.0 * pixel * (1 - 1e-6));
  double dot = 0.0;
  for (size_t a = 6; a < vertices.size(); ++a) {
    for (size_t b = 6; b < vertices.size(); ++b) dot = std::fmax(dot, distance(a, b));
  }
  EXPECT_GE(dot, 5.0 * pixel * std::cos(std::numbers::pi / 8) * (1 - 1e-6));
}

}  // namespace
