// The scene as one walk: every sprite of a frame in the order it is painted, with the
// translations and rotations that place it, and the head wobble. Both ways of drawing follow it:
// the immediate one hands each step to OpenGL's matrix stack, the batched one composes the steps
// itself and writes each sprite's corners into one array.
#pragma once

#include <array>
#include <cstdint>

#include "model/grid.h"
#include "model/tree.h"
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

// One sprite of a limb chain: where its joint sits in the parent's frame.
struct ChainLink {
  int sprite;  // also the joint whose angle turns it
  float x;
  float y;
};

// The four chains in drawing order, each from the torso outward.
constexpr ChainLink kChains[4][3] = {
    {{kRightUpperArm, 0.2f, -0.7f}, {kRightLowerArm, 1.7f, -0.1f}, {kRightHand, 1.6f, 0.0f}},
    {{kLeftUpperArm, 0.2f, 0.7f}, {kLeftLowerArm, 1.7f, 0.1f}, {kLeftHand, 1.6f, 0.0f}},
    {{kRightUpperLeg, 3.5f, -0.4f}, {kRightLowerLeg, 1.6f, 0.0f}, {kRightFoot, 1.6f, 0.0f}},
    {{kLeftUpperLeg, 3.5f, 0.4f}, {kLeftLowerLeg, 1.6f, 0.0f}, {kLeftFoot, 1.6f, 0.0f}},
};

// Each chain hangs from the torso and each link from the one before it, as in the tree.
constexpr bool chainsFollowTheTree() {
  for (const auto& chain : kChains) {
    if (kParent[chain[0].sprite] != kTorso) return false;
    for (int i = 1; i < 3; ++i) {
      if (kParent[chain[i].sprite] != chain[i - 1].sprite) return false;
    }
  }
  return true;
}
static_assert(chainsFollowTheTree());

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

// One figure at the painter's current frame; advances the head wobble. A Painter has push()
// and pop() of its current frame, translate(x, y) and rotate(degrees) about z, each applied
// within the current frame, and sprite(k), one sprite's quad at the current frame's origin.
template <class Painter>
void walkFigure(const double* angles, HeadWobble& wobble, Painter& painter) {
  painter.push();  // figure frame
  painter.push();  // torso frame
  painter.rotate(jointDegrees(angles, kTorso));
  for (const auto& chain : kChains) {
    for (const ChainLink& link : chain) {
      painter.push();
      painter.translate(link.x, link.y);
      painter.rotate(jointDegrees(angles, link.sprite));
      painter.sprite(link.sprite);
    }
    for (int i = 0; i < 3; ++i) painter.pop();
  }
  // The torso last, so that it covers the inner ends of the limbs.
  painter.sprite(kTorso);
  painter.pop();

  // The head does not turn with the torso.
  painter.rotate(wobble.headWobble - 90.0f);
  painter.translate(-1.8f, -0.2f);
  painter.sprite(kHeadSprite);
  advanceHeadWobble(wobble);
  painter.pop();
}

// The hundred figures from their joint angles, 100 rows of 13: figure f = 10 * column + row at
// angles + 13 f, the columns at x = 8 c - 35 and the rows at y = 9 r - 40.
template <class Painter>
void walkScene(const double* angles, HeadWobble& wobble, Painter& painter) {
  for (int c = 0; c < kGridSide; ++c) {
    painter.push();
    painter.translate(c * 8.0f - 35.0f, 0.0f);
    for (int r = 0; r < kGridSide; ++r) {
      painter.push();
      painter.translate(0.0f, r * 9.0f - 40.0f);
      walkFigure(angles + (kGridSide * c + r) * kJointCount, wobble, painter);
      painter.pop();
    }
    painter.pop();
  }
}
