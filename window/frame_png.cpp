/*
 * Turns the window's back buffer into PNG bytes through libpng's simplified write-to-memory
 * interface.
 */
#include "window/frame_png.h"

#include <GL/gl.h>
#include <png.h>

#include <cstring>

std::vector<unsigned char> encodePng(int width, int height, const std::vector<uint8_t>& rgb) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  // A negative row stride: the last row of the buffer is the top of the picture.
  const png_int_32 stride = -3 * width;
  png_alloc_size_t size = 0;
  // This first call has no buffer and only measures the size needed.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), stride, nullptr)) {
    return {};
  }
  std::vector<unsigned char> png(size);
  if (!png_image_write_to_memory(&image, png.data(), &size, 0, rgb.data(), stride, nullptr)) {
    return {};
  }
  // The second call can report fewer bytes than were measured.
  png.resize(size);
  return png;
}

std::vector<uint8_t> readBackBuffer(int width, int height) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  glFinish();
  glReadBuffer(GL_BACK);
  // An alignment of 1 packs rows tightly, matching the stride; with the default of 4, a row at
  // width 641 would be padded to 1924 bytes.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  return rgb;
}
