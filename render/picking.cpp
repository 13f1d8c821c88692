#include "render/picking.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "render/frame_stack.h"

namespace {

// A sprite's pixels as its quad shows them: which are drawn (the alpha test keeps alpha above
// one half) and where each pixel's middle lies in the sprite's frame. The texture's s runs along
// y across the picture's width, its t against x across its height (spriteQuad); rows are in
// memory as uploaded, row 0 at t = 0. A picture without alpha, or without pixels, is drawn whole.
class SpritePixels {
 public:
  explicit SpritePixels(const SpriteImage& image) : image_(image) {
    const auto quad = spriteQuad(image.width, image.height);
    left_ = quad[0].x, right_ = quad[1].x, bottom_ = quad[0].y, top_ = quad[2].y;
  }
  double left() const { return left_; }
  double right() const { return right_; }
  double bottom() const { return bottom_; }
  double top() const { return top_; }
  bool whole() const { return image_.pixels == nullptr || image_.bitsPerPixel != 32; }

  // The pixel under a point of the quad (clamped to the picture).
  int64_t column(double y) const { return cell((y - bottom_) / (top_ - bottom_), image_.width); }
  int64_t row(double x) const { return cell((right_ - x) / (right_ - left_), image_.height); }
  bool drawn(int64_t column, int64_t row) const {
    return whole() || image_.pixels[4 * (row * image_.width + column) + 3] > 127;
  }
  // The middle of a pixel in the sprite's frame.
  double x(int64_t row) const {
    return right_ - (static_cast<double>(row) + 0.5) / image_.height * (right_ - left_);
  }
  double y(int64_t column) const {
    return bottom_ + (static_cast<double>(column) + 0.5) / image_.width * (top_ - bottom_);
  }

 private:
  static int64_t cell(double share, uint32_t count) {
    const double at = std::floor(share * count);
    return static_cast<int64_t>(std::clamp(at, 0.0, static_cast<double>(count) - 1.0));
  }
  const SpriteImage& image_;
  double left_, right_, bottom_, top_;
};

// Which blocks of kBlock by kBlock pixels of each sprite's picture hold a drawn pixel, so that the
// search for the nearest drawn pixel looks into those alone: made once a picture, again when its
// pixels change.
constexpr int64_t kBlock = 8;
struct DrawnBlocks {
  const unsigned char* pixels = nullptr;
  uint32_t width = 0, height = 0;
  int64_t columns = 0;       // blocks across the picture's width (its pixels' columns)
  std::vector<uint8_t> any;  // per block, row-major by blocks of rows
  bool drawn(int64_t blockRow, int64_t blockColumn) const {
    return any[static_cast<size_t>(blockRow * columns + blockColumn)] != 0;
  }
};

const DrawnBlocks& drawnBlocks(int k, const SpritePixels& pixels, const SpriteImage& image) {
  static DrawnBlocks blocks[kSpriteCount];
  DrawnBlocks& b = blocks[k];
  if (b.pixels == image.pixels && b.width == image.width && b.height == image.height) return b;
  b.pixels = image.pixels;
  b.width = image.width;
  b.height = image.height;
  b.columns = (image.width + kBlock - 1) / kBlock;
  const int64_t rows = (image.height + kBlock - 1) / kBlock;
  b.any.assign(static_cast<size_t>(rows * b.columns), 0);
  for (int64_t r = 0; r < image.height; ++r) {
    for (int64_t c = 0; c < image.width; ++c) {
      if (pixels.drawn(c, r)) b.any[static_cast<size_t>(r / kBlock * b.columns + c / kBlock)] = 1;
    }
  }
  return b;
}

// Finds the sprite that picks a point: each drawn sprite's quad, in painting order, its frames
// composed as the batched drawing composes them; a point on a drawn pixel is on the sprite, one
// on a clear pixel or beyond the quad is as far from it as the nearest drawn pixel's middle.
class PickPainter : public FrameStack {
 public:
  PickPainter(double x, double y, double radius) : x_(x), y_(y), nearest_(radius) {}

  void sprite(int64_t figure, int k) {
    if (k == kTorso) torso_ = current();  // the head's point is taken back to it
    const SpriteImage& image = sprites[k].image;
    if (image.texture == 0) return;  // not drawn
    double lx = 0.0, ly = 0.0;
    current().fromScene(x_, y_, lx, ly);
    const SpritePixels pixels(image);
    const double cx = std::clamp(lx, pixels.left(), pixels.right());
    const double cy = std::clamp(ly, pixels.bottom(), pixels.top());
    const double distance = std::hypot(lx - cx, ly - cy);
    if (distance == 0.0 && pixels.drawn(pixels.column(ly), pixels.row(lx))) {
      // On it: the topmost, painted last, wins.
      inside_ = true;
      take(figure, k, lx, ly);
      return;
    }
    if (inside_ || !(distance <= nearest_)) return;  // a NaN point too
    if (pixels.whole()) {
      nearest_ = distance;
      take(figure, k, cx, cy);
      return;
    }
    // The drawn pixels within the nearest distance so far: the rows and columns it spans, in the
    // blocks that hold any, each looked into only while its pixels' middles may be that near.
    const DrawnBlocks& blocks = drawnBlocks(k, pixels, image);
    const int64_t c0 = pixels.column(ly - nearest_), c1 = pixels.column(ly + nearest_);
    const int64_t r0 = pixels.row(lx + nearest_), r1 = pixels.row(lx - nearest_);
    bool found = false;
    double px = 0.0, py = 0.0;
    for (int64_t br = r0 / kBlock; br <= r1 / kBlock; ++br) {
      const int64_t rFirst = std::max(r0, br * kBlock),
                    rLast = std::min(r1, br * kBlock + kBlock - 1);
      // The block's middles span x from its last row's to its first's.
      const double dx = std::max({0.0, pixels.x(rLast) - lx, lx - pixels.x(rFirst)});
      for (int64_t bc = c0 / kBlock; bc <= c1 / kBlock; ++bc) {
        if (!blocks.drawn(br, bc)) continue;
        const int64_t cFirst = std::max(c0, bc * kBlock),
                      cLast = std::min(c1, bc * kBlock + kBlock - 1);
        const double dy = std::max({0.0, pixels.y(cFirst) - ly, ly - pixels.y(cLast)});
        if (std::hypot(dx, dy) > nearest_) continue;
        for (int64_t r = rFirst; r <= rLast; ++r) {
          for (int64_t c = cFirst; c <= cLast; ++c) {
            if (!pixels.drawn(c, r)) continue;
            const double d = std::hypot(pixels.x(r) - lx, pixels.y(c) - ly);
            if (d <= nearest_) {
              nearest_ = d;
              found = true;
              px = pixels.x(r);
              py = pixels.y(c);
            }
          }
        }
      }
    }
    if (found) take(figure, k, px, py);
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
