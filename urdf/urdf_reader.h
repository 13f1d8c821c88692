// Robot description files (URDF) read into a ModelDescription.
//
// What is read:
// - Links with their `inertial` (origin xyz rpy, mass, inertia about the centre of mass in the
//   inertial frame) and `visual`s (origin, geometry box, cylinder, sphere or mesh, material by
//   its inline colour or by the name of a material defined in the robot); `collision` is left.
// - Joints of type revolute, continuous or fixed, with parent, child, origin, axis and
//   `dynamics damping`; `limit` (which a revolute joint must have), `safety_controller`, friction
//   and effort are read but not enforced. Prismatic, planar and floating joints are refused.
// - The motion is planar: every turning joint's axis must lie along the root link's z, so each
//   joint origin's rotation, composed from the root, must keep z along +z or -z.
//
// What it becomes:
// - The root link (the one link that is no joint's child) is the fixed world, not a body; what
//   it carries is ignored. Each revolute or continuous joint makes one body, named after its
//   child link, whose frame is the joint's frame turned about z to its yaw; where the axis points
//   along the parent's -z the body is flipped (turned by pi about x), so that its z is the axis.
//   All of the link (inertial, visuals, the origins of its joints) is expressed in that frame.
// - A link joined by a fixed joint becomes part of its parent's body (or of the world): its mass
//   is added, the centres of mass combined, the inertias combined about the new centre (parallel
//   axes) in the body's frame, its visuals and its joints carried over with the fixed transform.
// - Bodies are numbered depth first from the root, each link's joints in the order of the file,
//   a parent before its children; the walk keeps its own stack, so a chain of any length reads.
// - The file holds at most 1,000 bodies and 16 MiB.
//
// Our own elements, in the namespace https://figures.example/urdf (declared on the robot, e.g.
// xmlns:figures="https://figures.example/urdf"; other readers leave them alone), inside a joint:
//   <figures:initial angle="0.3" velocity="0"/>      the joint's angle and velocity at the start
//   <figures:spring target="-1.57" stiffness="50"/>  a posture spring: stiffness (target - angle)
//   <figures:grid_damping/>     the joint's damping is its figure's grid place's, column + row + 3
//                               (the <dynamics> damping is what other tools read)
//   <figures:limb sign="-1"/>   Up and Down push the joint with the keys' torque times the sign,
//                               in the grid's figures that the built-in figure's limbs are pushed
// Without them a joint starts at rest at angle 0, has no spring and Up and Down leave it alone.
// Inside the robot:
//   <figures:keys push="20"/>  the torque with which Left and Right push the root joints
//                              (without it the program's own rule, pushTorque)
#pragma once

#include <cstddef>
#include <string>

#include "model/model_description.h"

constexpr size_t kMaxUrdfBytes = size_t{16} << 20;
constexpr size_t kMaxUrdfBodies = 1000;
// The namespace of our own elements.
constexpr const char* kFiguresUrdfNamespace = "https://figures.example/urdf";

// Reads URDF text (named name in messages) into description; false with one line in error naming
// the file, the element (and its line) and what is wrong, description then left as it was.
bool readUrdf(const std::string& text, const std::string& name, ModelDescription& description,
              std::string& error);

// Reads the file at path (a regular file of at most 16 MiB); its text in content, if given.
bool readUrdfFile(const std::string& path, ModelDescription& description, std::string& error,
                  std::string* content = nullptr);
