// One built model, workspace and forcing for the tests of the figure's dynamics.
#pragma once

#include <gtest/gtest.h>

#include "dynamics/controller.h"
#include "model/model.h"
#include "model/workspace.h"

class FigureTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (model == nullptr) {
      model = new Model;
      buildModel(*model);
      ws = new Workspace;
      forcing = new Forcing;
    }
  }
  void SetUp() override {
    for (double& t : forcing->externalTorque) t = 0.0;
    forcing->torsoDamping = 3.0;
  }
  static inline Model* model = nullptr;
  static inline Workspace* ws = nullptr;
  static inline Forcing* forcing = nullptr;
};
