// One built model, workspace and forcing for the tests of the figure's dynamics, and helpers
// for comparing lanes.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dynamics/controller.h"
#include "model/model.h"
#include "model/tree_model.h"
#include "model/workspace.h"
#include "stepping/batch.h"

class FigureTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (model == nullptr) {
      model = new Model;
      buildModel(*model);
      ws = new Workspace;
      forcing = new Forcing;
      figure = new TreeModel(humanoidTreeModel(*model));
    }
  }
  void SetUp() override {
    for (double& t : forcing->externalTorque) t = 0.0;
    forcing->torsoDamping = 3.0;
  }
  static inline Model* model = nullptr;
  static inline Workspace* ws = nullptr;
  static inline Forcing* forcing = nullptr;
  static inline TreeModel* figure = nullptr;  // the same figure as the program steps it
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
