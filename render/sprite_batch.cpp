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

void SpriteBatch::begin(const SpriteSource (&sources)[kSpriteCount]) {
  sources_ = sources;
  vertices_.clear();
  runs_.clear();
  depth_ = 0;
  stack_[0] = {1.0, 0.0, 0.0, 1.0, 0.0, 0.0};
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
  Affine& m = stack_[depth_];
  m.e = m.e + m.a * x + m.c * y;
  m.f = m.f + m.b * x + m.d * y;
}

void SpriteBatch::rotate(float degrees) {
  const double radians = static_cast<double>(degrees) * (std::numbers::pi / 180.0);
  const double cosine = std::cos(radians), sine = std::sin(radians);
  Affine& m = stack_[depth_];
  const Affine r = m;
  m.a = r.a * cosine + r.c * sine;
  m.b = r.b * cosine + r.d * sine;
  m.c = r.c * cosine - r.a * sine;
  m.d = r.d * cosine - r.b * sine;
}

void SpriteBatch::sprite(int k) {
  const SpriteSource& source = sources_[k];
  if (source.texture == 0) return;
  if (quadCount() >= capacity_) {
    std::fprintf(stderr, "figures: more than %zu sprites in one frame\n", capacity_);
    std::abort();
  }
  // The quad of the immediate drawing, its corners placed by the current frame.
  const Affine& m = stack_[depth_];
  for (const QuadCorner& corner : spriteQuad(source.width, source.height)) {
    vertices_.push_back({static_cast<float>(m.a * corner.x + m.c * corner.y + m.e),
                         static_cast<float>(m.b * corner.x + m.d * corner.y + m.f),
                         corner.s != 0 ? source.s1 : source.s0,
                         corner.t != 0 ? source.t1 : source.t0});
  }

  if (runs_.empty() || runs_.back().texture != source.texture) {
    runs_.push_back({source.texture, quadCount() - 1, 0});
  }
  ++runs_.back().quadCount;
}
