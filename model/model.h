// The model of every mechanism: any number of bodies (up to kMostBodies), each with its parent,
// the joint that places it, its mass, centre of mass and inertia, and its joint's posture
// spring and damping, constant while anything computes with it. The evaluation
// (dynamics/evaluation.h) walks the bodies in their stored order, parents first, and reads each
// body's children from a table by index. The built-in figure is one such model (humanoidModel,
// model/humanoid.h); a model file gives others (modelOf).
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "model/model_description.h"
#include "spatial/joint_transform.h"
#include "spatial/planar_joint.h"
#include "spatial/spatial_types.h"

// The parent of a body that hangs from the fixed World, which is not a body of the model.
constexpr int kWorld = -1;

// The most bodies a model may have.
constexpr int kMostBodies = 1000;

// The pull's bounds on a model from a file (Model::pullMostReaches, pullMostJointRate). The
// kinetic energy that a pull may bring the model to, at most: what lifts its weight by its
// reach. The pull's torques are found once a step and held over its 21 ms, whatever the scheme
// integrates within it: on a light outer link that hold pumps energy in, step after step, and a
// lightly damped model keeps it (chain20, pulled about without these bounds, ends with 40 times
// the kinetic energy that they allow, fourth-order scheme or not); the figure's posture damping
// takes out what a step may add, and it has no such bound.
constexpr double kPullMostReaches = 0.25;

// Nor may its pull turn a joint of such a model faster than this (radians per second, 0.21 rad
// a step), or one already faster faster still: a light outer link would otherwise be whipped
// past what the step follows.
constexpr double kPullMostJointRate = 10.0;

// A joint's limits are soft: beyond one, a torque I (w^2 d - 2 z w qdot) pushes it back, never
// pulling, with d how far it is beyond, w = 1 / kLimitTimeConstant, z = kLimitDampingRatio and
// I the inertia about the joint of the bodies that it turns, held as with every angle 0: a
// critically damped return within about the time constant, as the field's soft limits default.
constexpr double kLimitTimeConstant = 0.02;  // seconds
constexpr double kLimitDampingRatio = 1.0;

struct Body {
  int parent = kWorld;  // the body it hangs from
  // Mass, centre of mass and inertia about the joint, in the body's axes; where the joint is of
  // the figure's own form (on the parent's x axis, no yaw), its frame; else placement.
  RotInertia rotInertia{};
  Vec3 centreOfMass{};
  double mass = 0.0;
  JointFrame jointFrame{0.0, 0.0, 0.0, 1.0};
  bool placedAnywhere = false;
  PlanarPlacement placement;
  // The posture controller: torque = (target - q) stiffness - damping qdot where target is not
  // 0, else (-damping qdot) - stiffness q; the damping is the figure's grid place's (column +
  // row + 3) where gridDamping (the built-in figure's torso, or a file's joint that says so).
  double damping = 0.0;
  double target = 0.0;
  double stiffness = 0.0;
  bool gridDamping = false;
  // The keys' torques on its joint: Left and Right push every body that hangs from the World
  // one way or the other; Up and Down switch on the keys' torque times this sign, or nothing
  // where it is 0 (the built-in figure's upper limbs have one; a file's bodies where it says so).
  int limbTorqueSign = 0;
  // The joint's soft limits where limited (see kLimitTimeConstant): lower and upper (radians) and
  // the limit's stiffness I w^2 and damping 2 z w I. The most torque that the keys and the pull
  // together may apply to the joint, either way (infinite: no bound).
  bool limited = false;
  double lower = 0.0, upper = 0.0;
  double limitStiffness = 0.0, limitDamping = 0.0;
  double effort = std::numeric_limits<double>::infinity();
  double initialAngle = 0.0;
  double initialVelocity = 0.0;
  // How it is drawn, and its joint's placement as the drawing takes it (as the file gives it).
  std::vector<VisualShape> visuals;
  double x = 0.0, y = 0.0, yaw = 0.0;
  bool flipped = false;
};

// What only a model's drawing needs beyond its bodies' frames. The built-in figure wears
// sprites: a picture per body, each joint drawn where its picture's link puts it (drawnX,
// drawnY, scene units in the parent's drawn frame, at scale 1), painted in the chains' order,
// with the head. Any other model is drawn as its bodies' shapes, scaled from its own frames.
struct Skin {
  bool sprites = false;
  std::vector<double> drawnX, drawnY;  // per body, where sprites
};

struct Model {
  std::string name;
  uint64_t contentHash = 0;  // of the file it was read from (0: the built-in figure)
  SpatialVector worldVelocity{};
  SpatialVector gravity{};
  std::vector<Body> bodies;  // every body after its parent
  // The torque of the keys: Left and Right on the bodies that hang from the World, Up and Down
  // on those with a limbTorqueSign. The figure's is kForcingTorque; a file model's the file's,
  // or a fifth of what holds its whole weight at its reach (pushTorque below).
  double keyTorque = 0.0;
  // The damping setting's scale of the grid place's damping (column + row + 3), for the bodies
  // whose damping is the grid's: an input of the evaluation, so no part of a derived kernel.
  double gridDampingScale = 1.0;
  // How a step advances it: the figure's scheme with the sine table, or the fourth-order one in
  // substeps with the portable sine (a file's default).
  Scheme scheme = Scheme::kFigure;
  int substeps = 1;
  // The farthest that a centre of mass lies from the World's pivots with every angle 0.
  double reach = 0.0;
  // The radius of the disc about the World's origin that every drawn point of the model sweeps,
  // whatever its angles (sweptReach).
  double drawnReach = 0.0;
  // The bounds of the pull on a held body beyond the step's own (dynamics/pull.h): the most
  // kinetic energy that it may bring the figure to, in lifts of its weight by its reach, and
  // the fastest that it may turn a joint (radians per second). Infinite: no such bound.
  double pullMostReaches = kPullMostReaches;
  double pullMostJointRate = kPullMostJointRate;
  Skin skin;
  // The children of body b, in body order: children[childFirst[b] .. childFirst[b + 1]).
  std::vector<int> childFirst;
  std::vector<int> children;
  // Every body after all its children, each root's subtree whole in body order (the inward
  // passes' order): for the built-in figure, each limb from its tip, then the torso.
  std::vector<int> leavesFirst;

  int count() const { return static_cast<int>(bodies.size()); }
  const int* firstChild(int b) const { return children.data() + childFirst[b]; }
  const int* lastChild(int b) const { return children.data() + childFirst[b + 1]; }
};

// Every constant of a model that its evaluation reads, in a fixed order: the World's velocity
// and gravity, the sine it takes (0: the table, 1: the portable sine), then per body its limits
// and its parent,
// mass, centre of mass, inertia, joint frame, placement, posture spring and damping. A kernel
// derived from one model runs only where a model lists exactly these values (its fingerprint).
std::vector<double> modelFingerprint(const Model& model);

// The farthest that a centre of mass lies from the World's pivots with every angle 0 (from the
// drawn frames at scale 1, the same on every platform), and a fifth of the torque that holds the
// whole model's weight at its reach: what Left and Right push with where the file gives none.
double modelReach(const Model& model);

// The radius of the disc about the World's origin within which every drawn point of the model
// lies at any angles: each body's joint no farther than the lengths of the joint offsets from the
// World to it, each of its shapes (within the circle about its centre through its corners) and
// its centre of mass no farther from its joint than at rest.
double sweptReach(const Model& model);
double pushTorque(const Model& model);

// A model from a file's description (its bodies parents first); false with a one-line reason
// in error where it has no body, more than kMostBodies, or a parent that does not come first.
bool modelOf(const ModelDescription& description, Model& model, std::string& error);

// Completes a model whose bodies are set: its child tables and its reach.
void finishModel(Model& model);
