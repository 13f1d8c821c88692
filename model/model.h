// The figure model: constant parameters of the thirteen bodies and of the World, shared by
// every figure and never written after buildModel.
#pragma once

#include "model/tree.h"
#include "spatial/joint_transform.h"
#include "spatial/spatial_types.h"

// Constant parameters of one body and of the joint that places it in its parent.
struct Body {
  RotInertia rotInertia;  // about the joint, in the body's axes
  Vec3 centreOfMass;
  double mass;
  JointFrame jointFrame;
};

struct Model {
  SpatialVector worldVelocity;  // the World never moves
  SpatialVector gravity;        // linear part: acceleration of gravity in the World frame
  Body body[kJointCount];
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

// Builds the sine table, then sets the World records and every body's parameters.
void buildModel(Model& model);

// Every constant of the model, in a fixed order: the World's velocity and gravity, then per
// body its rotational inertia, centre of mass, mass and joint frame. Code derived from one
// model (the specialised evaluation) checks with this that it is running with that model.
constexpr int kModelConstantCount = 6 + 6 + kJointCount * (6 + 3 + 1 + 4);
static_assert(sizeof(Model) == kModelConstantCount * sizeof(double),
              "a new model field must be added to listModelConstants");
void listModelConstants(const Model& model, double* out);
