/*
 * Draws the grid's triangles in one glDrawArrays call. treeTriangles refills them each frame into
 * the vectors of one static TreeScene, whose capacity carries over between frames, and they are
 * uploaded into one vertex buffer. forgetTreeScene drops the buffer's name, so the next draw
 * generates a new one.
 */
#include "render/tree_scene.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstddef>
#include <vector>

#include "render/scene.h"
#include "render/tree_shapes.h"

namespace {

struct TreeScene {
  std::vector<ShapeVertex> vertices;
  std::vector<DrawnFrame> frames;
  GLuint vertexBuffer = 0;
};

TreeScene& scene() {
  static TreeScene s;
  return s;
}

}  // namespace

void forgetTreeScene() {
  scene().vertexBuffer = 0;
}

void drawTreeScene(const TreeModel& model, const double* angles, int side,
                   const Highlight& highlight) {
  TreeScene& s = scene();
  beginScene();
  treeTriangles(model, angles, side, highlight, s.vertices, s.frames);
  if (s.vertices.empty()) return;
  if (s.vertexBuffer == 0) glGenBuffers(1, &s.vertexBuffer);
  // Texturing and alpha testing would act on these untextured triangles; both are turned back on,
  // and the colour set to white, after the draw.
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_ALPHA_TEST);
  glBindBuffer(GL_ARRAY_BUFFER, s.vertexBuffer);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(s.vertices.size() * sizeof(ShapeVertex)),
               s.vertices.data(), GL_STREAM_DRAW);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  // With a buffer bound, these pointers are byte offsets into it, not addresses.
  glVertexPointer(2, GL_FLOAT, sizeof(ShapeVertex),
                  reinterpret_cast<const void*>(offsetof(ShapeVertex, x)));
  glColorPointer(4, GL_FLOAT, sizeof(ShapeVertex),
                 reinterpret_cast<const void*>(offsetof(ShapeVertex, colour)));
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(s.vertices.size()));
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_ALPHA_TEST);
}
