// Posture-holding joint torques, and the forcing of a step: what the keys select for every
// figure and the pull on a figure that the user holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "model/model.h"
#include "model/tree.h"
#include "numerics/isa.h"
#include "numerics/lanes.h"

// The inputs of one figure's dynamics besides its state: the damping of the torso joint and
// the external torques. Set per figure and step by setForcing; not scratch of the evaluation.
// For a batch, lane l holds the values of the batch's figure l.
template <class T>
struct ForcingT {
  T torsoDamping{};
  T externalTorque[kJointCount]{};  // joints 0, 1, 4, 7, 10 set per step; the rest stay 0 but
                                    // for a held figure's pull
};
using Forcing = ForcingT<double>;

// What the arrow keys select, for every figure alike.
struct ForcingFlags {
  int32_t verticalMode = 0;         // 0 or 1
  int32_t horizontalDirection = 0;  // -1, 0 or +1
};

// The joints from the root to the deepest body: the most that a pull acts on.
constexpr int kMaxChainJoints = [] {
  int deepest = 0;
  for (int b = 0; b < kJointCount; ++b) {
    int depth = 0;
    for (int j = b; j != kWorld; j = kParent[j]) ++depth;
    deepest = depth > deepest ? depth : deepest;
  }
  return deepest;
}();

// The figure that the user holds and the generalised torques of its pull, computed once per
// step from the state at the step's start (dynamics/pull.h) and added to that figure's external
// torques for the step's three evaluations. No other figure gets anything added.
struct HeldFigure {
  int64_t figure = -1;     // -1: nobody holds a figure
  int32_t jointCount = 0;  // joints[0 .. jointCount): the root to the grabbed body
  int32_t joints[kMaxChainJoints]{};
  double torque[kMaxChainJoints]{};
  double forceX = 0.0;  // the pull's force on the drawn point, in the scene
  double forceY = 0.0;
};

// A figure of a tree model that the user holds and the generalised torques of its pull (the
// figure's HeldFigure for any tree): the joints from the root to the grabbed body and their
// torques, sized from the model once, so that a pull found in a step allocates nothing.
struct HeldTreeFigure {
  explicit HeldTreeFigure(int bodies = 0)
      : joints(static_cast<size_t>(bodies)), torque(static_cast<size_t>(bodies)) {}
  int64_t figure = -1;     // -1: nobody holds a figure
  int32_t jointCount = 0;  // joints[0 .. jointCount)
  std::vector<int32_t> joints;
  std::vector<double> torque;
  double forceX = 0.0;  // the pull's force on the drawn point, in the scene
  double forceY = 0.0;
};

// The forcing of one step, for every figure of the grid: one input, carried down whole.
struct StepForcing {
  ForcingFlags flags;
  HeldFigure held;
};

FIGURES_ISA_BEGIN

// jointTorque[k] = stiffness[k] (target[k] - q[k]) - damping[k] qdot[k]; joint 0 is damped
// by torsoDamping, the other joints by 5.1.
template <class T>
inline void postureTorques(T* jointTorque, const T* qdot, const T* q, T torsoDamping) {
  // Joints with a target angle: (target - q) * stiffness - damping * qdot.
  const double* target = kPostureTarget;
  const double* k = kPostureStiffness;
  jointTorque[kTorso] = (target[kTorso] - q[kTorso]) * k[kTorso] - torsoDamping * qdot[kTorso];
  jointTorque[kRightUpperArm] = (target[kRightUpperArm] - q[kRightUpperArm]) * k[kRightUpperArm] -
                                kLimbDamping * qdot[kRightUpperArm];
  jointTorque[kLeftUpperArm] = (target[kLeftUpperArm] - q[kLeftUpperArm]) * k[kLeftUpperArm] -
                               kLimbDamping * qdot[kLeftUpperArm];
  jointTorque[kRightUpperLeg] = (target[kRightUpperLeg] - q[kRightUpperLeg]) * k[kRightUpperLeg] -
                                kLimbDamping * qdot[kRightUpperLeg];
  jointTorque[kLeftUpperLeg] = (target[kLeftUpperLeg] - q[kLeftUpperLeg]) * k[kLeftUpperLeg] -
                               kLimbDamping * qdot[kLeftUpperLeg];
  // Joints with target 0 (kPostureTarget): (-damping * qdot) - stiffness * q.
  for (const int j : {kRightLowerArm, kRightHand, kLeftLowerArm, kLeftHand, kRightLowerLeg,
                      kRightFoot, kLeftLowerLeg, kLeftFoot}) {
    jointTorque[j] = (-kLimbDamping * qdot[j]) - k[j] * q[j];
  }
}

// Sets lane `lane` of forcing (lane 0 of a figure's own record) for the figure in column i,
// row j: torsoDamping = i + j + 3 and the external torques that the flags select. A direction
// other than -1, 0 and +1 leaves the torso's torque as it was.
template <class T>
inline void setForcingOfLane(ForcingT<T>& forcing, int lane, const ForcingFlags& flags, int32_t i,
                             int32_t j) {
  const int32_t n = i + j;
  setLane(forcing.torsoDamping, lane, static_cast<double>(n + 3));

  // Limb torques push each upper limb further towards its target: in mode 0 for the figures
  // with column + row > 9, in mode 1 for the others (at side 10, the upper-right and the
  // lower-left triangle of the grid).
  T* torque = forcing.externalTorque;
  const bool limbsOn = (flags.verticalMode == 0 && n > 9) || (flags.verticalMode == 1 && n <= 9);
  setLane(torque[kRightUpperArm], lane, limbsOn ? -kForcingTorque : 0.0);
  setLane(torque[kLeftUpperArm], lane, limbsOn ? kForcingTorque : 0.0);
  setLane(torque[kRightUpperLeg], lane, limbsOn ? -kForcingTorque : 0.0);
  setLane(torque[kLeftUpperLeg], lane, limbsOn ? kForcingTorque : 0.0);

  // The torso is pushed one way or the other.
  if (flags.horizontalDirection == 1) setLane(torque[kTorso], lane, kForcingTorque);
  if (flags.horizontalDirection == -1) setLane(torque[kTorso], lane, -kForcingTorque);
  if (flags.horizontalDirection == 0) setLane(torque[kTorso], lane, 0.0);
}

// The held figure's pull added to lane `lane`'s external torques, joint by joint of its chain.
template <class T>
inline void addPullOfLane(ForcingT<T>& forcing, int lane, const HeldFigure& held) {
  for (int n = 0; n < held.jointCount; ++n) {
    T& torque = forcing.externalTorque[held.joints[n]];
    setLane(torque, lane, laneOf(torque, lane) + held.torque[n]);
  }
}

FIGURES_ISA_END

#ifndef FIGURES_ISA
// setForcingOfLane on a figure's own record, with the flags as two integers.
inline void setForcing(Forcing& forcing, int32_t verticalMode, int32_t horizontalDirection,
                       int32_t i, int32_t j) {
  setForcingOfLane(forcing, 0, ForcingFlags{verticalMode, horizontalDirection}, i, j);
}
#endif
