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

// Builds the sine table, then sets the World records and every body's parameters.
void buildModel(Model& model);
