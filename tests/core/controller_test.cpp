/*
 * Checks the joint torques of the controller on the fixture's model and forcing: postureTorques'
 * spring and damper pull towards kPostureTarget, and setForcing's torso damping across the grid
 * and its key-driven torques. Each setForcing case sets the forcing again, so one case's torques
 * do not carry into the next.
 */
#include "dynamics/controller.h"

#include <gtest/gtest.h>

#include <cmath>

#include "figure_fixture.h"

namespace {

using ControllerTest = FigureTest;
using PostureTorques = FigureTest;

TEST_F(PostureTorques, ZeroStateTorquesPullTowardsTheTargets) {
  double torque[kJointCount], zero[kJointCount] = {};
  postureTorques(*model, *forcing, torque, zero, zero);
  const double expected[kJointCount] = {
      -78.5398, -47.12388, 0, 0, 39.2699, 0, 0, -26.179933333333334, 0, 0, 31.41592, 0, 0};
  // EXPECT_EQ, not NEAR: the torques must match these values bit for bit.
  for (int k = 0; k < kJointCount; ++k) EXPECT_EQ(torque[k], expected[k]) << "joint " << k;
}

TEST_F(PostureTorques, VanishAtTheTargetsAtRest) {
  double torque[kJointCount], zero[kJointCount] = {};
  forcing->gridDamping = 21.0;
  // A large grid damping with zero velocities shows that damping adds nothing at rest.
  postureTorques(*model, *forcing, torque, zero, kPostureTarget);
  for (int k = 0; k < kJointCount; ++k) EXPECT_EQ(torque[k], 0.0) << "joint " << k;
}

TEST_F(PostureTorques, StiffnessAndDampingPerJoint) {
  // Unit angle and velocity, one joint at a time: the asymmetric stiffnesses and the dampings.
  const double stiffness[kJointCount] = {50, 60, 20, 10, 50, 20, 10, 50, 20, 20, 60, 20, 20};
  const double* target = kPostureTarget;
  for (int k = 0; k < kJointCount; ++k) {
    double q[kJointCount], qdot[kJointCount] = {}, torque[kJointCount];
    for (int j = 0; j < kJointCount; ++j) q[j] = target[j];
    // Each joint is moved +1 from its target, the side whose stiffness the table lists.
    q[k] = target[k] + 1.0;
    qdot[k] = 1.0;
    forcing->gridDamping = 7.0;
    postureTorques(*model, *forcing, torque, qdot, q);
    // Only the torso takes the grid damping set above; every other joint damps at 5.1.
    const double damping = k == kTorso ? 7.0 : 5.1;
    EXPECT_NEAR(torque[k], -stiffness[k] - damping, 1e-12) << "joint " << k;
  }
}

TEST_F(ControllerTest, TorsoDampingGrowsAcrossTheGrid) {
  setForcing(*forcing, *model, 0, 0, 0, 0);
  // The three cases fit 3 + i + j: 3 at (0, 0), 3 + 18 = 21 at (9, 9), and 3 + 6 = 9 at (4, 2).
  EXPECT_EQ(forcing->gridDamping, 3.0);
  setForcing(*forcing, *model, 0, 0, 9, 9);
  EXPECT_EQ(forcing->gridDamping, 21.0);
  setForcing(*forcing, *model, 1, -1, 4, 2);
  EXPECT_EQ(forcing->gridDamping, 9.0);
}

TEST_F(ControllerTest, LimbTorquesForTheFarHalfInModeZeroAndTheNearHalfInModeOne) {
  struct Case {
    int verticalMode, i, j;
    bool on;
  };
  const Case cases[] = {{0, 0, 9, false}, {0, 1, 9, true}, {1, 0, 9, true},  {1, 1, 9, false},
                        {0, 9, 9, true},  {1, 0, 0, true}, {2, 9, 9, false}, {-1, 0, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.verticalMode << " (" << c.i << ", " << c.j << ")");
    setForcing(*forcing, *model, c.verticalMode, 0, c.i, c.j);
    const double on = c.on ? 100.0 : 0.0;
    EXPECT_EQ(forcing->externalTorque[kRightUpperArm], -on);
    EXPECT_EQ(forcing->externalTorque[kLeftUpperArm], on);
    EXPECT_EQ(forcing->externalTorque[kRightUpperLeg], -on);
    EXPECT_EQ(forcing->externalTorque[kLeftUpperLeg], on);
    // -on is -0.0 when off, which EXPECT_EQ takes as equal to 0.0, so the sign bit is checked
    // apart.
    EXPECT_FALSE(std::signbit(forcing->externalTorque[kRightUpperArm]) && !c.on);
    for (int k : {2, 3, 5, 6, 8, 9, 11, 12}) EXPECT_EQ(forcing->externalTorque[k], 0.0);
  }
}

TEST_F(ControllerTest, HorizontalDirectionSetsTheTorsoTorqueWhateverTheLimbs) {
  for (int mode : {0, 1}) {
    setForcing(*forcing, *model, mode, 1, 3, 3);
    EXPECT_EQ(forcing->externalTorque[kTorso], 100.0);
    setForcing(*forcing, *model, mode, -1, 8, 9);
    EXPECT_EQ(forcing->externalTorque[kTorso], -100.0);
    setForcing(*forcing, *model, mode, 5, 8, 9);  // not a direction: no push
    EXPECT_EQ(forcing->externalTorque[kTorso], 0.0);
    setForcing(*forcing, *model, mode, 0, 0, 0);
    EXPECT_EQ(forcing->externalTorque[kTorso], 0.0);
  }
}

}  // namespace
