// A tree of rigid bodies as a model file describes it, before it becomes a model: plain data in
// the model's units (metres, kilograms, seconds, radians), each body's frame with its z axis
// along the axis of the joint that turns it, every body after its parent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "numerics/exact_sine.h"

// How a body is drawn: a flat shape in the plane of motion, in the body's frame.
struct VisualShape {
  enum class Kind { kBox, kCylinder, kSphere, kMesh };
  Kind kind = Kind::kBox;
  double x = 0.0, y = 0.0;  // the shape's centre (a mesh: its origin, drawn as a marker)
  double yaw = 0.0;         // its turn about z
  double sizeX = 0.0;       // a box: its extent along x and y; a cylinder lying in the plane:
  double sizeY = 0.0;       //   its length and diameter as seen; a sphere: its diameter
  float colour[4] = {0.6f, 0.6f, 0.6f, 1.0f};  // RGBA, from its material
};

struct BodyDescription {
  // The joint turned by angle about z: its yaw, and their sine and cosine by the portable sine.
  void setYaw(double angle) {
    yaw = angle;
    portableSinCos(angle, yawSin, yawCos);
  }

  std::string name;
  int32_t parent = -1;  // the body it hangs from, -1 for the world
  // The joint: its frame in the parent body's frame, turned by yaw about z and, where the joint
  // turns about the parent's -z, by pi about x (flipped), then by the joint's angle about z.
  double x = 0.0, y = 0.0, z = 0.0;
  double yaw = 0.0;
  double yawSin = 0.0, yawCos = 1.0;  // the yaw's, as the file's rotation gives them
  bool flipped = false;
  double mass = 0.0;
  double centre[3] = {0.0, 0.0, 0.0};  // the centre of mass, in the body's frame
  // The rotational inertia about the centre of mass, in the body's frame: xx, xy, xz, yy, yz, zz.
  double inertia[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  double damping = 0.0;          // joint torque per joint velocity
  bool gridDamping = false;      // the damping is the figure's grid place's: column + row + 3
  double springTarget = 0.0;     // a posture spring, where stiffness is not 0:
  double springStiffness = 0.0;  //   torque stiffness (target - angle)
  double initialAngle = 0.0;
  double initialVelocity = 0.0;
  // Up and Down push the joint with the keys' torque times this sign (-1 or 1), or not at all (0).
  int32_t limbSign = 0;
  // A revolute joint's limits (radians), and the most torque that the keys and the pull may
  // apply to its joint (0: no bound given).
  bool limited = false;
  double lower = 0.0, upper = 0.0;
  double effort = 0.0;
  std::vector<VisualShape> visuals;
};

// How a model's step advances its state over the step's span of physics (dynamics/time_step.h):
// the built-in figure's own scheme, three evaluations with the sine table, or the classical
// fourth-order Runge-Kutta scheme in substeps, four evaluations each, with the portable sine.
enum class Scheme { kFigure, kFourthOrder };

// The substeps of the fourth-order scheme where a file names none: 0.875 ms each, which keeps an
// undamped acrobot's or a chain's of masses from 1e-3 to 100 kg energy within about 2.5e-7 of
// its weight times its reach over ten minutes (16 substeps: 4e-6).
constexpr int32_t kDefaultSubsteps = 24;
// The most that a file may ask for.
constexpr int32_t kMostSubsteps = 1000;

struct ModelDescription {
  std::string name;  // the robot's name
  // The torque with which Left and Right push the bodies that hang from the World; 0: the
  // program's own rule (pushTorque, model/model.h).
  double keyTorque = 0.0;
  Scheme scheme = Scheme::kFourthOrder;
  int32_t substeps = kDefaultSubsteps;
  std::vector<BodyDescription> bodies;
};
