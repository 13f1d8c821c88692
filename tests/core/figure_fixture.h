// The built-in figure, a workspace and a forcing record for the tests of the dynamics, and
// helpers for comparing lanes.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dynamics/controller.h"
#include "dynamics/evaluation.h"
#include "dynamics/time_step.h"
#include "model/humanoid.h"
#include "model/workspace.h"
#include "numerics/sine_table.h"
#include "stepping/batch.h"
#include "tests/one_figure.h"

class FigureTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (model == nullptr) {
      buildSineTable(kSineTableSize);
      model = new Model(humanoidModel());
      figure = model;
      ws = new Workspace(*model);
      forcing = new Forcing(kJointCount);
    }
  }
  void SetUp() override {
    for (double& t : forcing->externalTorque) t = 0.0;
    forcing->gridDamping = 3.0;
  }
  static inline Model* model = nullptr;
  static inline Model* figure = nullptr;  // the same: the figure as the program steps it
  static inline Workspace* ws = nullptr;
  static inline Forcing* forcing = nullptr;
};

// Whether a and b are the same double bit for bit (NaN payloads and zero signs included).
inline bool sameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The lane widths this processor runs.
inline std::vector<int> supportedWidths() {
  std::vector<int> widths;
  for (int w : {1, 2, 4, 8}) {
    if (lanesSupported(w)) widths.push_back(w);
  }
  return widths;
}
