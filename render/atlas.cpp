#include "render/atlas.h"

#include <algorithm>

namespace {

// The texel index that a texture of size texels samples at i, for -1 <= i <= size.
uint32_t wrapped(int64_t i, uint32_t size, Wrap wrap) {
  const int64_t n = size;
  if (wrap == Wrap::kRepeat) return static_cast<uint32_t>((i % n + n) % n);
  return static_cast<uint32_t>(std::clamp<int64_t>(i, 0, n - 1));
}

bool isLoaded(const AtlasPicture& picture) {
  const SpriteImage* image = picture.image;
  return image != nullptr && image->texture != 0 && image->pixels != nullptr && image->width > 0 &&
         image->height > 0 && (image->bitsPerPixel == 24 || image->bitsPerPixel == 32);
}

// Copies the picture and its border into the atlas at (x - 1, y - 1).
void copyWithBorder(Atlas& atlas, const AtlasPicture& picture, uint32_t x, uint32_t y) {
  const SpriteImage& image = *picture.image;
  const uint32_t bytes = image.bitsPerPixel / 8;
  for (int64_t j = -1; j <= static_cast<int64_t>(image.height); ++j) {
    const uint32_t row = wrapped(j, image.height, picture.wrapT);
    for (int64_t i = -1; i <= static_cast<int64_t>(image.width); ++i) {
      const uint32_t column = wrapped(i, image.width, picture.wrapS);
      const unsigned char* from =
          image.pixels + (static_cast<size_t>(row) * image.width + column) * bytes;
      unsigned char* to =
          atlas.rgba.data() +
          ((static_cast<size_t>(y + j) * atlas.width) + static_cast<size_t>(x + i)) * 4;
      to[0] = from[0];
      to[1] = from[1];
      to[2] = from[2];
      to[3] = bytes == 4 ? from[3] : 255;
    }
  }
}

}  // namespace

Atlas buildAtlas(const AtlasPicture (&pictures)[kSpriteCount], uint32_t maxSide) {
  Atlas atlas;
  // Cells of the loaded pictures with their borders, tallest first (ties in sprite order), laid
  // out in shelves from the bottom.
  std::vector<int> order;
  uint64_t area = 0;
  uint32_t widest = 0;
  for (int k = 0; k < kSpriteCount; ++k) {
    if (!isLoaded(pictures[k])) continue;
    const uint64_t w = pictures[k].image->width + 2ull, h = pictures[k].image->height + 2ull;
    if (w > maxSide || h > maxSide) continue;
    order.push_back(k);
    area += w * h;
    widest = std::max(widest, static_cast<uint32_t>(w));
  }
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return pictures[a].image->height > pictures[b].image->height;
  });
  // Roughly square: the side of the cells' area, a little more for the shelves' waste.
  uint32_t width = 64;
  while (width < widest || static_cast<uint64_t>(width) * width < area + area / 4) width *= 2;
  width = std::min(width, maxSide);

  uint32_t x = 0, shelfY = 0, shelfHeight = 0;
  for (int k : order) {
    const uint32_t w = pictures[k].image->width + 2, h = pictures[k].image->height + 2;
    if (x + w > width) {
      shelfY += shelfHeight;
      x = 0;
      shelfHeight = 0;
    }
    if (static_cast<uint64_t>(shelfY) + h > maxSide) continue;  // stays out: its own texture
    atlas.place[k] = {true, x + 1, shelfY + 1};
    x += w;
    shelfHeight = std::max(shelfHeight, h);
  }
  if (shelfY + shelfHeight == 0) return atlas;  // no picture: no atlas
  // Both sides powers of two (where the limit allows), so that every texture coordinate of a
  // picture's corner is exact in float.
  uint32_t height = 1;
  while (height < shelfY + shelfHeight) height *= 2;
  atlas.width = width;
  atlas.height = std::min(height, maxSide);
  atlas.rgba.assign(static_cast<size_t>(atlas.width) * atlas.height * 4, 0);
  for (int k : order) {
    if (atlas.place[k].inAtlas)
      copyWithBorder(atlas, pictures[k], atlas.place[k].x, atlas.place[k].y);
  }
  return atlas;
}
