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

// Every constant of the model, in a fixed order: the World's velocity and gravity, then per
// body its rotational inertia, centre of mass, mass and joint frame. Code derived from one
// model (the specialised evaluation) checks with this that it is running with that model.
constexpr int kModelConstantCount = 6 + 6 + kJointCount * (6 + 3 + 1 + 4);
static_assert(sizeof(Model) == kModelConstantCount * sizeof(double),
              "a new model field must be added to listModelConstants");
void listModelConstants(const Model& model, double* out);
