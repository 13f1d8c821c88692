// A frame's sprites as one array of vertices: the walk of the scene (render/scene_walk.h) with
// its translations and rotations composed on the processor, every sprite's four corners and
// texture coordinates written in painting order. No graphics calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/frame_stack.h"
#include "render/scene_walk.h"
#include "render/sprite.h"

// One corner of a sprite's quad: its place in the scene (the frame of the camera's base
// matrix) and its texture coordinates.
struct SpriteVertex {
  float x, y;
  float s, t;
};

// What a sprite's quad is made of: its picture's size in pixels, the texture that holds the
// picture and the texture coordinates of the picture's corners there ((s0, t0) the corner of
// its first texel, (s1, t1) the opposite one). A sprite that is not drawn has texture 0.
struct SpriteSource {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t texture = 0;
  float s0 = 0.0f, t0 = 0.0f, s1 = 1.0f, t1 = 1.0f;
};

// A run of quads that share one texture and colour (highlighted or not), in painting order.
struct QuadRun {
  uint32_t texture;
  bool highlighted;
  size_t firstQuad;
  size_t quadCount;
};

// The quads of one frame, each as two triangles of the same four corners: (0, 1, 2) and
// (0, 2, 3), as the page's immediate drawing splits a quad. Where a quad is shrunk a lot, as the
// sprites are here, a renderer's interpolation can tell the two diagonals apart (the browser's
// software renderer does; Mesa's gives the same pixels either way).
inline constexpr int kVerticesPerQuad = 4;
inline constexpr int kIndicesPerQuad = 6;
inline constexpr uint16_t kQuadIndices[kIndicesPerQuad] = {0, 1, 2, 0, 2, 3};

class SpriteBatch {
 public:
  // Room for quadCapacity quads, allocated once.
  explicit SpriteBatch(size_t quadCapacity);

  // Empties the batch, for a frame of sprites made from sources (kept by the caller), the
  // highlighted one in a run of its own.
  void begin(const SpriteSource (&sources)[kSpriteCount], const Highlight& highlight = {});

  // The walk's steps, as a painter of render/scene_walk.h: the current frame's matrix is kept in
  // double, each step applied within it as OpenGL's glTranslatef and glRotatef apply theirs.
  void push() { frames_.push(); }
  void pop() { frames_.pop(); }
  void translate(float x, float y) { frames_.translate(x, y); }
  void rotate(float degrees) { frames_.rotate(degrees); }
  void sprite(int64_t figure, int k);  // a sprite with texture 0 is left out

  const std::vector<SpriteVertex>& vertices() const { return vertices_; }
  const std::vector<QuadRun>& runs() const { return runs_; }
  size_t quadCount() const { return vertices_.size() / kVerticesPerQuad; }
  size_t capacity() const { return capacity_; }

 private:
  FrameStack frames_;
  const SpriteSource* sources_ = nullptr;
  Highlight highlight_;
  size_t capacity_;
  std::vector<SpriteVertex> vertices_;
  std::vector<QuadRun> runs_;
};
