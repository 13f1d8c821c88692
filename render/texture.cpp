#include <GL/gl.h>

#include "render/sprite.h"

bool uploadTexture(SpriteImage& image) {
  if (image.pixels == nullptr) return false;
  // A second upload of the same record replaces its texture instead of leaking the old name.
  if (image.texture != 0) {
    const GLuint old = image.texture;
    glDeleteTextures(1, &old);
    image.texture = 0;
  }
  // A picture larger than the graphics can hold is one that failed to load: left out, rather
  // than drawn as a block of white over the figures.
  GLint largest = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
  if (largest > 0 && (image.width > static_cast<uint32_t>(largest) ||
                      image.height > static_cast<uint32_t>(largest))) {
    return false;
  }
  for (int i = 0; i < 8 && glGetError() != GL_NO_ERROR; ++i) {
  }  // errors of earlier calls, not this upload's
  GLuint name = 0;
  glGenTextures(1, &name);
  image.texture = name;
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLfloat>(GL_LINEAR));
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLfloat>(GL_LINEAR));
  // Rows are tightly packed; the default alignment of 4 would read past 24-bit rows whose
  // width is not a multiple of 4.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const GLenum format = image.bitsPerPixel == 24 ? GL_RGB : GL_RGBA;
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), static_cast<GLsizei>(image.width),
               static_cast<GLsizei>(image.height), 0, format, GL_UNSIGNED_BYTE, image.pixels);
  // Nor may the graphics refuse it otherwise (out of memory): then too it is left out.
  if (glGetError() != GL_NO_ERROR) {
    glDeleteTextures(1, &name);
    image.texture = 0;
    return false;
  }
  return true;
}

bool loadTga(SpriteImage& image, const std::string& path) {
  return readTga(image, path) && uploadTexture(image);
}
