#include "dynamics/controller.h"

namespace {

constexpr double kForcingTorque = 100.0;

}  // namespace

void setForcing(Forcing& forcing, int32_t verticalMode, int32_t horizontalDirection, int32_t i,
                int32_t j) {
  const int32_t n = i + j;
  forcing.torsoDamping = static_cast<double>(n + 3);

  // Limb torques push each upper limb further towards its target: on for the far half of
  // the grid in mode 0, for the near half in mode 1.
  double* torque = forcing.externalTorque;
  const bool limbsOn = (verticalMode == 0 && n > 9) || (verticalMode == 1 && n <= 9);
  torque[kRightUpperArm] = limbsOn ? -kForcingTorque : 0.0;
  torque[kLeftUpperArm] = limbsOn ? kForcingTorque : 0.0;
  torque[kRightUpperLeg] = limbsOn ? -kForcingTorque : 0.0;
  torque[kLeftUpperLeg] = limbsOn ? kForcingTorque : 0.0;

  // The torso is pushed one way or the other; any other direction leaves it as it was.
  if (horizontalDirection == 1) torque[kTorso] = kForcingTorque;
  if (horizontalDirection == -1) torque[kTorso] = -kForcingTorque;
  if (horizontalDirection == 0) torque[kTorso] = 0.0;
}
