// The built-in figure's data: thirteen bodies, each turned by the joint of the same number,
// hanging from the World, with the posture controller's constants. humanoidModel makes it a
// Model (model/model.h), the same numbers as models/humanoid.urdf; its sprites' skin and the
// drawing (model/drawn_figure.h, render/) name its bodies by these numbers.
#pragma once

#include "model/model.h"

constexpr int kJointCount = 13;

// Joint k turns body k.
enum BodyIndex : int {
  kTorso = 0,
  kRightUpperArm = 1,
  kRightLowerArm = 2,
  kRightHand = 3,
  kLeftUpperArm = 4,
  kLeftLowerArm = 5,
  kLeftHand = 6,
  kRightUpperLeg = 7,
  kRightLowerLeg = 8,
  kRightFoot = 9,
  kLeftUpperLeg = 10,
  kLeftLowerLeg = 11,
  kLeftFoot = 12,
};

// The body that each body hangs from. The four chains start at the Torso; within a chain
// each body hangs from the one before it.
constexpr int kParent[kJointCount] = {
    kWorld,                                  // Torso
    kTorso, kRightUpperArm, kRightLowerArm,  // right arm
    kTorso, kLeftUpperArm,  kLeftLowerArm,   // left arm
    kTorso, kRightUpperLeg, kRightLowerLeg,  // right leg
    kTorso, kLeftUpperLeg,  kLeftLowerLeg,   // left leg
};

// The posture that the controller holds: each joint's target angle (radians) and stiffness,
// and the damping of every joint but the torso's, whose damping is the figure's grid place's.
constexpr double kPostureTarget[kJointCount] = {
    -1.570796,  // Torso
    -0.785398,
    0.0,
    0.0,  // right arm
    0.785398,
    0.0,
    0.0,  // left arm
    -0.5235986666666667,
    0.0,
    0.0,  // right leg
    0.5235986666666667,
    0.0,
    0.0,  // left leg
};
constexpr double kPostureStiffness[kJointCount] = {50, 60, 20, 10, 50, 20, 10,
                                                   50, 20, 20, 60, 20, 20};
constexpr double kLimbDamping = 5.1;
// The torque of the arrow keys on the figure's torso and upper limbs.
constexpr double kForcingTorque = 100.0;

// The built-in figure as data: its bodies' masses, inertias and joints, the tree of kParent,
// the posture controller, the keys' torques on the torso and the upper limbs, its sprites' skin
// and no pull bounds beyond the step's own (its posture damping takes out what a pull gives).
Model humanoidModel();
