/*
 * Builds one frame's sprite quads on the processor. begin empties the batch and keeps the caller's
 * sources and highlight, and the walk's steps move frames_. Each sprite then appends four corners
 * placed by the current frame, extending the last run or opening a new one where the texture or
 * highlight changes.
 */
#include "render/sprite_batch.h"

#include <cstdio>
#include <cstdlib>

#include "render/scene_walk.h"

// A run holds at least one quad, so quadCapacity runs is the most one frame can need.
SpriteBatch::SpriteBatch(size_t quadCapacity) : capacity_(quadCapacity) {
  vertices_.reserve(quadCapacity * kVerticesPerQuad);
  runs_.reserve(quadCapacity);
}

void SpriteBatch::begin(const SpriteSource (&sources)[kSpriteCount], const Highlight& highlight) {
  sources_ = sources;
  highlight_ = highlight;
  vertices_.clear();
  runs_.clear();
  frames_.reset();
}

// A sprite beyond the capacity is a programming error.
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
    frames_.current().toScene(corner.x, corner.y, x, y);
    vertices_.push_back({static_cast<float>(x), static_cast<float>(y),
                         corner.s != 0 ? source.s1 : source.s0,
                         corner.t != 0 ? source.t1 : source.t0});
  }

  const bool highlighted = highlight_.is(figure, k);
  if (runs_.empty() || runs_.back().texture != source.texture ||
      runs_.back().highlighted != highlighted) {
    // The quad is already pushed, so its index is quadCount() - 1: textures A, A, B give runs (A,
    // 0, 2) and (B, 2, 1).
    runs_.push_back({source.texture, highlighted, quadCount() - 1, 0});
  }
  ++runs_.back().quadCount;
}
