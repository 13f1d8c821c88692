// The figure as it is drawn: where each body's picture is placed in its parent's, and where each
// figure of the grid stands. The drawing (render/scene_walk.h) places the pictures by it, and the
// pull on a held figure (dynamics/pull.h), which acts on the point that the user sees, reads it
// too. The drawn links are longer than the model's (model.cpp); both turn by the same angles.
#pragma once

#include <cstdint>

#include "model/grid.h"
#include "model/humanoid.h"

// One picture of a limb chain: where its joint sits in the parent's drawn frame.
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

// The link of body b: where its joint sits in its parent's drawn frame. The torso has none: its
// joint is the figure's pivot.
constexpr const ChainLink* linkOf(int b) {
  for (const auto& chain : kChains) {
    for (const ChainLink& link : chain) {
      if (link.sprite == b) return &link;
    }
  }
  return nullptr;
}

// A drawn frame in the scene: x' = a x + c y + e, y' = b x + d y + f, composed in double as
// OpenGL composes its translations and rotations about z (each within the current frame).
struct DrawnFrame {
  double a = 1.0, b = 0.0, c = 0.0, d = 1.0, e = 0.0, f = 0.0;

  void translate(double x, double y) {
    e = e + a * x + c * y;
    f = f + b * x + d * y;
  }
  // A rotation by the angle of the given sine and cosine.
  void rotate(double sine, double cosine) {
    const DrawnFrame r = *this;
    a = r.a * cosine + r.c * sine;
    b = r.b * cosine + r.d * sine;
    c = r.c * cosine - r.a * sine;
    d = r.d * cosine - r.b * sine;
  }
  // The frame turned over about its x axis (y to -y): a joint that turns about -z.
  void turnOver() {
    c = -c;
    d = -d;
  }
  // Where the frame's point (x, y) lies in the scene.
  void toScene(double x, double y, double& sceneX, double& sceneY) const {
    sceneX = a * x + c * y + e;
    sceneY = b * x + d * y + f;
  }
  // The frame's point at the scene point: the inverse of toScene for a frame of rotations,
  // turnings over and translations alone (its matrix's inverse is its transpose).
  void fromScene(double sceneX, double sceneY, double& x, double& y) const {
    const double dx = sceneX - e, dy = sceneY - f;
    x = a * dx + b * dy;
    y = c * dx + d * dy;
  }
};

// The pivot of the figure in column c and row r of a side by side grid, in the scene: columns 8
// apart, rows 9 apart, the grid's middle where the ten by ten one has it (its columns at x =
// 8 c - 35, its rows at y = 9 r - 40), computed in float as the drawing translates.
inline float figureColumnX(int c, int side = kGridSide) {
  return static_cast<float>(c) * 8.0f - (4.0f * static_cast<float>(side) - 5.0f);
}
inline float figureRowY(int r, int side = kGridSide) {
  return static_cast<float>(r) * 9.0f - (4.5f * static_cast<float>(side) - 5.0f);
}
