#include "render/sprite_batch.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

#include "render/scene_walk.h"

SpriteBatch::SpriteBatch(size_t quadCapacity) : capacity_(quadCapacity) {
  vertices_.reserve(quadCapacity * kVerticesPerQuad);
  runs_.reserve(quadCapacity);
}

void SpriteBatch::begin(const SpriteSource (&sources)[kSpriteCount], const Highlight& highlight) {
  sources_ = sources;
  highlight_ = highlight;
  vertices_.clear();
  runs_.clear();
  depth_ = 0;
  stack_[0] = DrawnFrame{};
}

// The walk nests no deeper than a chain inside a figure inside a column: a deeper one is a
// programming error, as is a sprite beyond the capacity.
void SpriteBatch::push() {
  if (depth_ + 1 >= kMaxDepth) {
    std::fprintf(stderr, "figures: the scene nests deeper than %d frames\n", kMaxDepth);
    std::abort();
  }
  stack_[depth_ + 1] = stack_[depth_];
  ++depth_;
}

void SpriteBatch::pop() {
  if (depth_ > 0) --depth_;
}

void SpriteBatch::translate(float x, float y) {
  stack_[depth_].translate(x, y);
}

void SpriteBatch::rotate(float degrees) {
  const double radians = static_cast<double>(degrees) * (std::numbers::pi / 180.0);
  stack_[depth_].rotate(std::sin(radians), std::cos(radians));
}

void SpriteBatch::sprite(int64_t figure, int k) {
  const SpriteSource& source = sources_[k];
  if (source.texture == 0) return;
  if (quadCount() >= capacity_) {
    std::fprintf(stderr, "figures: more than %zu sprites in one frame\n", capacity_);
    std::abort();
  }
  // The quad of the immediate drawing, its corners placed by the current frame.
  for (const QuadCorner& corner : spriteQuad(source.width, source.height)) {
    double x = 0.0, y = 0.0;
    stack_[depth_].toScene(corner.x, corner.y, x, y);
    vertices_.push_back({static_cast<float>(x), static_cast<float>(y),
                         corner.s != 0 ? source.s1 : source.s0,
                         corner.t != 0 ? source.t1 : source.t0});
  }

  const bool highlighted = highlight_.is(figure, k);
  if (runs_.empty() || runs_.back().texture != source.texture ||
      runs_.back().highlighted != highlighted) {
    runs_.push_back({source.texture, highlighted, quadCount() - 1, 0});
  }
  ++runs_.back().quadCount;
}
