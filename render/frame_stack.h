// The frames of the scene's walk (render/scene_walk.h) composed on the processor: a stack of
// drawn frames that a painter pushes, pops, translates and rotates as OpenGL's matrix stack
// would. The picking and the batched drawing share it.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

#include "model/drawn_figure.h"

class FrameStack {
 public:
  // The walk nests a chain in a figure in a column: a deeper one is a programming error.
  static constexpr int kMaxDepth = 8;

  void reset() {
    depth_ = 0;
    stack_[0] = DrawnFrame{};
  }
  void push() {
    if (depth_ + 1 >= kMaxDepth) {
      std::fprintf(stderr, "figures: the scene nests deeper than %d frames\n", kMaxDepth);
      std::abort();
    }
    stack_[depth_ + 1] = stack_[depth_];
    ++depth_;
  }
  void pop() {
    if (depth_ > 0) --depth_;
  }
  void translate(float x, float y) { stack_[depth_].translate(x, y); }
  void rotate(float degrees) {
    const double radians = static_cast<double>(degrees) * (std::numbers::pi / 180.0);
    stack_[depth_].rotate(std::sin(radians), std::cos(radians));
  }
  const DrawnFrame& current() const { return stack_[depth_]; }

 private:
  DrawnFrame stack_[kMaxDepth];
  int depth_ = 0;
};
