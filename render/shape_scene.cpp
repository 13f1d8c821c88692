#include "render/shape_scene.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/scene.h"
#include "render/shapes.h"

namespace {

// The most corners sent in one call (3 MB of them).
constexpr int64_t kMostVertices = int64_t{1} << 18;

struct ShapeScene {
  std::vector<ShapeVertex> vertices;
  std::vector<DrawnFrame> frames;
  GLuint vertexBuffer = 0;
};

ShapeScene& scene() {
  static ShapeScene s;
  return s;
}

}  // namespace

void forgetShapeScene() {
  scene().vertexBuffer = 0;
}

void drawShapeScene(const Model& model, const double* angles, int side, const Highlight& highlight,
                    double pixel) {
  ShapeScene& s = scene();
  beginScene();
  const int64_t perFigure = treeFigureVertices(model);
  if (perFigure == 0) return;
  if (s.vertexBuffer == 0) glGenBuffers(1, &s.vertexBuffer);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_ALPHA_TEST);
  glBindBuffer(GL_ARRAY_BUFFER, s.vertexBuffer);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(2, GL_FLOAT, sizeof(ShapeVertex),
                  reinterpret_cast<const void*>(offsetof(ShapeVertex, x)));
  glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(ShapeVertex),
                 reinterpret_cast<const void*>(offsetof(ShapeVertex, colour)));
  // As many figures at a time as kMostVertices holds (one at least): a grid of any size and model
  // is drawn with the memory of a few megabytes, in one call where it fits.
  const int64_t figures = int64_t{side} * side;
  const int64_t chunk = std::max<int64_t>(1, kMostVertices / perFigure);
  for (int64_t first = 0; first < figures; first += chunk) {
    shapeTriangles(model, angles, side, first, std::min(figures, first + chunk), highlight,
                   s.vertices, s.frames, pixel);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(s.vertices.size() * sizeof(ShapeVertex)),
                 s.vertices.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(s.vertices.size()));
  }
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_ALPHA_TEST);
}
