// The fourteen pictures in one texture, so that a frame's sprites share one texture and one
// draw. Built on the processor from the pixel buffers that the loader keeps; no graphics calls.
#pragma once

#include <cstdint>
#include <vector>

#include "render/sprite.h"

// What a texture samples beyond its edge, per axis: the opposite edge (the default wrap mode,
// REPEAT) or the edge itself (CLAMP_TO_EDGE, and MIRRORED_REPEAT for the first texel beyond).
enum class Wrap { kRepeat, kEdge };

// One picture as the atlas takes it: a loaded image (its texture uploaded and its pixels kept)
// and how its own texture wraps. A picture that is not loaded stays out.
struct AtlasPicture {
  const SpriteImage* image = nullptr;
  Wrap wrapS = Wrap::kRepeat;
  Wrap wrapT = Wrap::kRepeat;
};

// Where a picture's first texel lies in the atlas; its border of one texel lies around it.
struct AtlasPlace {
  bool inAtlas = false;
  uint32_t x = 0;
  uint32_t y = 0;
};

struct Atlas {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<unsigned char> rgba;  // width * height texels, rows from t = 0, R G B A
  AtlasPlace place[kSpriteCount];
};

// Packs the loaded pictures, each inside a border of one texel that holds what its own texture
// samples there under its wrap mode: LINEAR filtering without mipmaps reads at most half a texel
// beyond a quad's edge, so the atlas then gives every fragment the colour that the picture's
// own texture gives it. 24-bit pictures become opaque. The atlas is at most maxSide on each side;
// a picture that does not fit stays out (inAtlas false) and keeps its own texture.
Atlas buildAtlas(const AtlasPicture (&pictures)[kSpriteCount], uint32_t maxSide);
