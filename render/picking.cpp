#include "render/picking.h"

#include <algorithm>
#include <cmath>

#include "render/frame_stack.h"

namespace {

// Finds the sprite that picks a point: each drawn sprite's quad, in painting order, its frames
// composed as the batched drawing composes them.
class PickPainter : public FrameStack {
 public:
  PickPainter(double x, double y, double radius) : x_(x), y_(y), nearest_(radius) {}

  void sprite(int64_t figure, int k) {
    if (k == kTorso) torso_ = current();  // the head's point is taken back to it
    const SpriteImage& image = sprites[k].image;
    if (image.texture == 0) return;  // not drawn
    double lx = 0.0, ly = 0.0;
    current().fromScene(x_, y_, lx, ly);
    const auto quad = spriteQuad(image.width, image.height);
    const double left = quad[0].x, right = quad[1].x, bottom = quad[0].y, top = quad[2].y;
    const double cx = std::clamp(lx, left, right), cy = std::clamp(ly, bottom, top);
    const double distance = std::hypot(lx - cx, ly - cy);
    if (distance == 0.0) {
      // Inside: the topmost, painted last, wins.
      inside_ = true;
      take(figure, k, lx, ly);
    } else if (!inside_ && distance <= nearest_) {
      nearest_ = distance;
      take(figure, k, cx, cy);
    }
  }

  bool found() const { return found_; }
  const Pick& pick() const { return pick_; }

 private:
  void take(int64_t figure, int k, double lx, double ly) {
    found_ = true;
    pick_ = {figure, k, lx, ly};
    if (k != kHeadSprite) return;
    double sx = 0.0, sy = 0.0;
    current().toScene(lx, ly, sx, sy);
    torso_.fromScene(sx, sy, pick_.x, pick_.y);
    pick_.body = kTorso;
  }

  double x_, y_;
  double nearest_;
  bool inside_ = false;
  bool found_ = false;
  Pick pick_;
  DrawnFrame torso_;
};

// Finds where one sprite of one figure is drawn.
class LocatePainter : public FrameStack {
 public:
  LocatePainter(int64_t figure, int sprite) : figure_(figure), sprite_(sprite) {}
  void sprite(int64_t figure, int k) {
    if (figure == figure_ && k == sprite_) frame_ = current();
  }
  const DrawnFrame& frame() const { return frame_; }

 private:
  int64_t figure_;
  int sprite_;
  DrawnFrame frame_;
};

}  // namespace

bool pickSprite(const double* angles, int side, const HeadWobble& wobble, double sceneX,
                double sceneY, double radius, Pick& pick) {
  PickPainter painter(sceneX, sceneY, radius);
  HeadWobble heads = wobble;
  walkScene(angles, side, heads, painter);
  if (!painter.found()) return false;
  pick = painter.pick();
  return true;
}

void drawnPoint(const double* angles, int side, int64_t figure, int sprite, double x, double y,
                double& sceneX, double& sceneY) {
  LocatePainter painter(figure, sprite);
  HeadWobble heads;
  walkScene(angles, side, heads, painter);
  painter.frame().toScene(x, y, sceneX, sceneY);
}
