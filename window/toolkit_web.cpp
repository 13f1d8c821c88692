// A web page's toolkit: Emscripten's GLUT, driven by the browser. Its idle callback runs from a
// timer that browsers clamp (about 100 calls a second), and the browser draws only once per
// animation frame; so the idle calls run from each animation frame instead, one after another
// for a share of the frame, and the redraws that they request are drawn at the next frame.
#include <GL/glu.h>
#include <GL/glut.h>
#include <emscripten.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "render/sprite.h"
#include "window/toolkit.h"

namespace {

// The share of each animation frame (about 16.7 ms) given to idle calls; the rest is left to
// drawing and to the browser.
constexpr double kIdleMillisPerFrame = 8.0;

void (*idleCallback)() = nullptr;

void frame() {
  if (idleCallback == nullptr) return;
  const double start = emscripten_get_now();
  do {
    idleCallback();
  } while (emscripten_get_now() - start < kIdleMillisPerFrame);
}

}  // namespace

void prepareToolkit() {}

// WebGL 1 samples a texture whose sides are not powers of two (all of the pictures') only with
// its edges clamped; otherwise it counts as incomplete and nothing is drawn. The quads' texture
// coordinates stay within [0, 1], so only the filtering of the edge texels changes.
void preparePictures() {
  for (const Sprite& sprite : sprites) {
    if (sprite.image.texture == 0) continue;
    glBindTexture(GL_TEXTURE_2D, sprite.image.texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
}

void registerIdle(void (*idle)()) {
  idleCallback = idle;
}

void runMainLoop() {
  emscripten_set_main_loop(frame, 0, false);  // 0: once per animation frame
  glutMainLoop();                             // the first reshape and display; never returns
  __builtin_unreachable();
}

void quitProgram() {}

void captureFrame(int64_t frame, const std::string& /*path*/) {
  // No more idle calls: the frame stays on the canvas. The line goes to the console, not to
  // standard output, which carries the report lines alone.
  emscripten_cancel_main_loop();
  idleCallback = nullptr;
  EM_ASM({ console.info('FRAME=' + $0); }, static_cast<double>(frame));
}

// Emscripten's gluLookAt passes its arguments to its matrix library in the wrong order and
// leaves the matrix as it was; this is GLU's own definition: the camera's axes as the rows of a
// rotation, then the eye moved to the origin.
extern "C" void gluLookAt(GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ, GLdouble centreX,
                          GLdouble centreY, GLdouble centreZ, GLdouble upX, GLdouble upY,
                          GLdouble upZ) {
  double f[3] = {centreX - eyeX, centreY - eyeY, centreZ - eyeZ};
  const auto normalise = [](double* v) {
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int i = 0; i < 3; ++i) v[i] /= length;
  };
  normalise(f);
  double s[3] = {f[1] * upZ - f[2] * upY, f[2] * upX - f[0] * upZ, f[0] * upY - f[1] * upX};
  normalise(s);
  const double u[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2],
                       s[0] * f[1] - s[1] * f[0]};
  // Column-major, as OpenGL takes matrices.
  const GLdouble m[16] = {s[0], u[0], -f[0], 0.0, s[1], u[1], -f[1], 0.0,
                          s[2], u[2], -f[2], 0.0, 0.0,  0.0,  0.0,   1.0};
  glMultMatrixd(m);
  glTranslated(-eyeX, -eyeY, -eyeZ);
}

// Emscripten's emulation of immediate mode has the float forms of these two only. OpenGL keeps
// vertex attributes as floats anyway, which is what a desktop driver makes of the doubles.
extern "C" void glTexCoord2d(GLdouble s, GLdouble t) {
  glTexCoord2f(static_cast<GLfloat>(s), static_cast<GLfloat>(t));
}
extern "C" void glVertex2d(GLdouble x, GLdouble y) {
  glVertex2f(static_cast<GLfloat>(x), static_cast<GLfloat>(y));
}
