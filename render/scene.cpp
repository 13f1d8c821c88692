#include "render/scene.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "model/drawn_frames.h"

namespace {

// Window width / height, renewed by every reshape.
float aspect = 1.0f;

// The walk's steps on OpenGL's matrix stack.
struct ImmediatePainter {
  Highlight highlight;
  void push() { glPushMatrix(); }
  void pop() { glPopMatrix(); }
  void translate(float x, float y) { glTranslatef(x, y, 0.0f); }
  void rotate(float degrees) { glRotatef(degrees, 0.0f, 0.0f, 1.0f); }
  void sprite(int64_t figure, int k) {
    if (!highlight.is(figure, k)) {
      drawSprite(sprites[k]);
      return;
    }
    beginHighlight();
    drawSprite(sprites[k]);
    endHighlight();
  }
};

}  // namespace

void reshapeScene(int width, int height, const Camera& camera) {
  // A minimised window reports height 0; keep the last projection rather than divide by it.
  if (height <= 0) return;
  aspect = static_cast<float>(width) / static_cast<float>(height);
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(kFieldOfView, aspect, nearPlane(camera), farPlane(camera));
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  gluLookAt(camera.centreX, camera.centreY, camera.distance, camera.centreX, camera.centreY, 0.0,
            0.0, 1.0, 0.0);
}

void beginScene() {
  glClearColor(1.0f, 1.0f, 1.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // Sprite outlines come from the alpha channel; no depth test, no blending: later sprites
  // cover earlier ones.
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GREATER, 0.5f);
  glEnable(GL_TEXTURE_2D);
}

void drawScene(const double* angles, int side, HeadWobble& wobble, const Highlight& highlight) {
  beginScene();
  ImmediatePainter painter{highlight};
  walkScene(angles, side, wobble, painter);
}

void beginHighlight() {
  // RGB = colour * colour's alpha + texel * (1 - colour's alpha); alpha = the texel's.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_INTERPOLATE);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_PRIMARY_COLOR);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_TEXTURE);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB, GL_PRIMARY_COLOR);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB, GL_SRC_ALPHA);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
  glColor4fv(kHighlightColour);
}

void endHighlight() {
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

void drawPullLine(double fromX, double fromY, double toX, double toY, double pixel) {
  glDisable(GL_TEXTURE_2D);
  glColor4fv(kPullLineColour);
  glBegin(GL_LINES);
  glVertex2d(fromX, fromY);
  glVertex2d(toX, toY);
  glEnd();
  // A small square at each end: the point held, and the pointer.
  const double r = kPullEndPixels * pixel * 0.5;
  for (const auto& [x, y] : {std::pair{fromX, fromY}, std::pair{toX, toY}}) {
    glBegin(GL_QUADS);
    glVertex2d(x - r, y - r);
    glVertex2d(x + r, y - r);
    glVertex2d(x + r, y + r);
    glVertex2d(x - r, y + r);
    glEnd();
  }
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  glEnable(GL_TEXTURE_2D);
}

namespace {

// An arrow's head at (x, y) pointing along the unit (ux, uy), its sides 8 pixels long.
void arrowHead(double x, double y, double ux, double uy, double pixel) {
  const double s = 8.0 * pixel;
  glVertex2d(x, y);
  glVertex2d(x - s * (ux * 0.87 - uy * 0.5), y - s * (uy * 0.87 + ux * 0.5));
  glVertex2d(x, y);
  glVertex2d(x - s * (ux * 0.87 + uy * 0.5), y - s * (uy * 0.87 - ux * 0.5));
}

}  // namespace

void drawForceArrow(double x, double y, double dx, double dy, double pixel) {
  const double length = std::hypot(dx, dy);
  if (!(length > 0.0)) return;
  glDisable(GL_TEXTURE_2D);
  glColor4fv(kForceColour);
  glLineWidth(2.0f);
  glBegin(GL_LINES);
  glVertex2d(x, y);
  glVertex2d(x + dx, y + dy);
  arrowHead(x + dx, y + dy, dx / length, dy / length, pixel);
  glEnd();
  glLineWidth(1.0f);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  glEnable(GL_TEXTURE_2D);
}

void drawTorqueArc(double x, double y, double r, double start, double turn, double pixel) {
  if (turn == 0.0) return;
  glDisable(GL_TEXTURE_2D);
  glColor4fv(kForceColour);
  glLineWidth(2.0f);
  glBegin(GL_LINE_STRIP);
  constexpr int kSegments = 24;
  for (int i = 0; i <= kSegments; ++i) {
    const double a = start + turn * i / kSegments;
    glVertex2d(x + r * std::cos(a), y + r * std::sin(a));
  }
  glEnd();
  const double end = start + turn, way = turn > 0.0 ? 1.0 : -1.0;
  glBegin(GL_LINES);
  arrowHead(x + r * std::cos(end), y + r * std::sin(end), -way * std::sin(end), way * std::cos(end),
            pixel);
  glEnd();
  glLineWidth(1.0f);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  glEnable(GL_TEXTURE_2D);
}

void drawStoppedMarks(const uint8_t* stopped, int side) {
  const int64_t count = static_cast<int64_t>(side) * side;
  if (std::find_if(stopped, stopped + count, [](uint8_t s) { return s != 0; }) == stopped + count)
    return;
  glDisable(GL_TEXTURE_2D);
  glColor4f(0.9f, 0.1f, 0.1f, 1.0f);
  glLineWidth(3.0f);
  glBegin(GL_LINES);
  for (int64_t f = 0; f < count; ++f) {
    if (stopped[f] == 0) continue;
    // The cell: 8 units wide, 9 high, its middle below the figure's pivot.
    const float x = figureColumnX(static_cast<int>(f / side), side);
    const float y =
        figureRowY(static_cast<int>(f % side), side) - static_cast<float>(kCellCentreBelowPivot);
    glVertex2f(x - 3.5f, y - 4.0f);
    glVertex2f(x + 3.5f, y + 4.0f);
    glVertex2f(x - 3.5f, y + 4.0f);
    glVertex2f(x + 3.5f, y - 4.0f);
  }
  glEnd();
  glLineWidth(1.0f);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  glEnable(GL_TEXTURE_2D);
}

void drawSprite(const Sprite& sprite) {
  // A picture that failed to load has no texture; drawn, it would be a white block of
  // whatever size its damaged header claims, hiding the figures behind it.
  if (sprite.image.texture == 0) return;
  glPushMatrix();
  glBindTexture(GL_TEXTURE_2D, sprite.image.texture);
  glBegin(GL_QUADS);
  for (const QuadCorner& corner : spriteQuad(sprite.image.width, sprite.image.height)) {
    glTexCoord2d(corner.s, corner.t);
    glVertex2d(corner.x, corner.y);
  }
  glEnd();
  glPopMatrix();
}
