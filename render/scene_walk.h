// The scene as one walk: every sprite of a frame in the order it is painted, with the
// translations and rotations that place it, and the head wobble. Both ways of drawing follow it:
// the immediate one hands each step to OpenGL's matrix stack, the batched one composes the steps
// itself and writes each sprite's corners into one array.
#pragma once

#include <array>
#include <cstdint>

#include "model/drawn_figure.h"
#include "render/sprite.h"

// Tilt of every head, in degrees, advanced once per drawn figure.
struct HeadWobble {
  float headWobble = 0.0f;
  float headWobbleStep = 0.01f;  // only its sign ever changes
};

// s = headWobble + headWobbleStep * 0.1 in double; turns back past +-6 degrees.
void advanceHeadWobble(HeadWobble& wobble);

constexpr int kHeadSprite = 13;

// Radians to the degrees that the rotations take.
constexpr double kDegreesPerRadian = 57.29577951308232;

// One corner of a sprite's quad in the sprite's own frame, with the corner of its picture that
// it shows (0 or 1 in s and in t).
struct QuadCorner {
  double x, y;
  int s, t;
};

// A width by height picture's quad, its corners in drawing order: 128 pixels to a scene unit,
// the joint one twentieth of the length in from the end at negative x; t runs against x, s
// along y.
inline std::array<QuadCorner, 4> spriteQuad(uint32_t width, uint32_t height) {
  const double w = width * 0.0078125;
  const double h = height * 0.0078125;
  return {{{-0.05 * w, -0.5 * h, 0, 1},
           {0.95 * w, -0.5 * h, 0, 0},
           {0.95 * w, 0.5 * h, 1, 0},
           {-0.05 * w, 0.5 * h, 1, 1}}};
}

// Joint angle k of one figure in float degrees.
inline float jointDegrees(const double* angles, int k) {
  return static_cast<float>(angles[k] * kDegreesPerRadian);
}

// Figure number figure at the painter's current frame; advances the head wobble. A Painter has
// push() and pop() of its current frame, translate(x, y) and rotate(degrees) about z, each
// applied within the current frame, and sprite(figure, k), sprite k's quad at the current
// frame's origin.
template <class Painter>
void walkFigure(const double* angles, int64_t figure, HeadWobble& wobble, Painter& painter) {
  painter.push();  // figure frame
  painter.push();  // torso frame
  painter.rotate(jointDegrees(angles, kTorso));
  for (const auto& chain : kChains) {
    for (const ChainLink& link : chain) {
      painter.push();
      painter.translate(link.x, link.y);
      painter.rotate(jointDegrees(angles, link.sprite));
      painter.sprite(figure, link.sprite);
    }
    for (int i = 0; i < 3; ++i) painter.pop();
  }
  // The torso last, so that it covers the inner ends of the limbs.
  painter.sprite(figure, kTorso);
  painter.pop();

  // The head does not turn with the torso.
  painter.rotate(wobble.headWobble - 90.0f);
  painter.translate(-1.8f, -0.2f);
  painter.sprite(figure, kHeadSprite);
  advanceHeadWobble(wobble);
  painter.pop();
}

// The figures of a side by side grid from their joint angles, rows of 13: figure
// f = side * column + row at angles + 13 f, the columns and rows where figureColumnX and
// figureRowY put them.
template <class Painter>
void walkScene(const double* angles, int side, HeadWobble& wobble, Painter& painter) {
  for (int c = 0; c < side; ++c) {
    painter.push();
    painter.translate(figureColumnX(c, side), 0.0f);
    for (int r = 0; r < side; ++r) {
      painter.push();
      painter.translate(0.0f, figureRowY(r, side));
      const int64_t f = int64_t{side} * c + r;
      walkFigure(angles + f * kJointCount, f, wobble, painter);
      painter.pop();
    }
    painter.pop();
  }
}

// The sprite that is drawn highlighted: a held figure's grabbed body. figure -1: none.
struct Highlight {
  int64_t figure = -1;
  int body = 0;
  bool is(int64_t f, int k) const { return f == figure && k == body; }
};

// How a highlighted sprite is drawn: its picture's colours mixed with this orange, which weighs
// its alpha (render/scene.h, beginHighlight), so that a blue torso and a red leg both turn
// clearly orange; its outline stays the picture's.
constexpr float kHighlightColour[4] = {1.0f, 0.6f, 0.0f, 0.65f};
