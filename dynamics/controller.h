// Posture-holding joint torques and the per-figure external forcing.
#pragma once

#include <cstdint>

#include "model/tree.h"
#include "numerics/isa.h"

// The inputs of one figure's dynamics besides its state: the damping of the torso joint and
// the external torques. Set per figure and step by setForcing; not scratch of the evaluation.
// For a batch, lane l holds the values of the batch's figure l.
template <class T>
struct ForcingT {
  T torsoDamping{};
  T externalTorque[kJointCount]{};  // joints 0, 1, 4, 7, 10 set per step; the rest stay 0
};
using Forcing = ForcingT<double>;

FIGURES_ISA_BEGIN

constexpr double kLimbDamping = 5.1;

// jointTorque[k] = stiffness[k] (target[k] - q[k]) - damping[k] qdot[k]; joint 0 is damped
// by torsoDamping, the other joints by 5.1.
template <class T>
inline void postureTorques(T* jointTorque, const T* qdot, const T* q, T torsoDamping) {
  // Joints with a target angle: (target - q) * stiffness - damping * qdot.
  jointTorque[kTorso] = (-1.570796 - q[kTorso]) * 50.0 - torsoDamping * qdot[kTorso];
  jointTorque[kRightUpperArm] =
      (-0.785398 - q[kRightUpperArm]) * 60.0 - kLimbDamping * qdot[kRightUpperArm];
  jointTorque[kLeftUpperArm] =
      (0.785398 - q[kLeftUpperArm]) * 50.0 - kLimbDamping * qdot[kLeftUpperArm];
  jointTorque[kRightUpperLeg] =
      (-0.5235986666666667 - q[kRightUpperLeg]) * 50.0 - kLimbDamping * qdot[kRightUpperLeg];
  jointTorque[kLeftUpperLeg] =
      (0.5235986666666667 - q[kLeftUpperLeg]) * 60.0 - kLimbDamping * qdot[kLeftUpperLeg];
  // Joints with target 0: (-damping * qdot) - stiffness * q.
  jointTorque[kRightLowerArm] = (-kLimbDamping * qdot[kRightLowerArm]) - 20.0 * q[kRightLowerArm];
  jointTorque[kRightHand] = (-kLimbDamping * qdot[kRightHand]) - 10.0 * q[kRightHand];
  jointTorque[kLeftLowerArm] = (-kLimbDamping * qdot[kLeftLowerArm]) - 20.0 * q[kLeftLowerArm];
  jointTorque[kLeftHand] = (-kLimbDamping * qdot[kLeftHand]) - 10.0 * q[kLeftHand];
  jointTorque[kRightLowerLeg] = (-kLimbDamping * qdot[kRightLowerLeg]) - 20.0 * q[kRightLowerLeg];
  jointTorque[kRightFoot] = (-kLimbDamping * qdot[kRightFoot]) - 20.0 * q[kRightFoot];
  jointTorque[kLeftLowerLeg] = (-kLimbDamping * qdot[kLeftLowerLeg]) - 20.0 * q[kLeftLowerLeg];
  jointTorque[kLeftFoot] = (-kLimbDamping * qdot[kLeftFoot]) - 20.0 * q[kLeftFoot];
}

FIGURES_ISA_END

// Sets forcing.torsoDamping = i + j + 3 and the external torques that the forcing flags select
// for the figure in column i, row j.
void setForcing(Forcing& forcing, int32_t verticalMode, int32_t horizontalDirection, int32_t i,
                int32_t j);
