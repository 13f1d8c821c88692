// The forcing of a step, for any model: what the keys select for every figure, the pull on a
// figure that the user holds, and the posture springs and damping of the joints.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/model.h"
#include "model/workspace.h"
#include "numerics/isa.h"
#include "numerics/lanes.h"

// What the arrow keys select, for every figure alike.
struct ForcingFlags {
  int32_t verticalMode = 0;         // 0 or 1
  int32_t horizontalDirection = 0;  // -1, 0 or +1
};

// The figure that the user holds and the generalised torques of its pull: the joints from the
// root to the grabbed body and their torques, computed once per step from the state at the
// step's start (pullOf, stepping/held_pull.h) and added to that figure's external torques for
// the step's three evaluations. No other figure gets anything added. Sized from the model once,
// so that a pull found in a step allocates nothing.
struct HeldFigure {
  explicit HeldFigure(int bodies = 0)
      : joints(static_cast<size_t>(bodies)), torque(static_cast<size_t>(bodies)) {}
  int64_t figure = -1;     // -1: nobody holds a figure
  int32_t jointCount = 0;  // joints[0 .. jointCount)
  std::vector<int32_t> joints;
  std::vector<double> torque;
  double forceX = 0.0;  // the pull's force on the drawn point, in the scene
  double forceY = 0.0;
};

// What the keys' flags make of a model's joint torques, found once when the flags change (not
// per figure and step): the torques of a figure whose limbs the keys push, and of one whose
// limbs they leave alone. Left and Right push every body that hangs from the World; Up and Down
// switch each body's limb torque on. Sized from the model once.
struct KeyTorques {
  explicit KeyTorques(int bodies = 0)
      : limbsOn(static_cast<size_t>(bodies)), limbsOff(static_cast<size_t>(bodies)) {}
  ForcingFlags flags;
  bool found = false;  // limbsOn and limbsOff hold the torques of these flags
  std::vector<double> limbsOn, limbsOff;
};

// The torques of the flags into keys (sized for the model), unless they hold them already.
// A torque within a joint's effort, either way (a NaN stays NaN).
inline double withinEffort(double torque, double effort) {
  return torque > effort ? effort : torque < -effort ? -effort : torque;
}

inline void findKeyTorques(const Model& model, const ForcingFlags& flags, KeyTorques& keys) {
  if (keys.found && keys.flags.verticalMode == flags.verticalMode &&
      keys.flags.horizontalDirection == flags.horizontalDirection) {
    return;
  }
  const double push = flags.horizontalDirection == 1    ? model.keyTorque
                      : flags.horizontalDirection == -1 ? -model.keyTorque
                                                        : 0.0;
  // A joint on the World with a limb torque takes both.
  for (int b = 0; b < model.count(); ++b) {
    const Body& body = model.bodies[b];
    const double torque = body.parent == kWorld ? push : 0.0;
    keys.limbsOff[b] = withinEffort(torque, body.effort);
    keys.limbsOn[b] = withinEffort(
        body.limbTorqueSign != 0 ? torque + body.limbTorqueSign * model.keyTorque : torque,
        body.effort);
  }
  keys.flags = flags;
  keys.found = true;
}

// Whether the keys push the limbs of the figure in column i, row j: for column + row > 9 in mode
// 0 and for the others in mode 1 (at side 10, the upper-right and the lower-left triangle of
// the grid).
inline bool limbsPushed(const KeyTorques& keys, int32_t i, int32_t j) {
  const int32_t mode = keys.flags.verticalMode, n = i + j;
  return (mode == 0 && n > 9) || (mode == 1 && n <= 9);
}

// The grid place's damping of the figure in column i, row j.
inline double gridDampingOf(int32_t i, int32_t j) {
  return static_cast<double>(i + j + 3);
}

FIGURES_ISA_BEGIN

// The inputs of a model's dynamics besides its state: the grid place's damping (for a body
// whose damping is the grid's) and every joint's external torque. For a batch, lane l holds
// the values of the batch's figure l.
template <class T>
struct ForcingT {
  explicit ForcingT(int bodies = 0) : externalTorque(static_cast<size_t>(bodies)) {}
  T gridDamping{};
  std::vector<T> externalTorque;
};
using Forcing = ForcingT<double>;

// Sets lane `lane` of forcing for the figure in column i, row j: its grid place's damping (times
// the model's scale) and the keys' torques. Every joint's torque is set, so that a pull added to
// a lane's figure the step before is gone.
template <class T>
inline void setForcingOfLane(ForcingT<T>& forcing, int lane, const KeyTorques& keys,
                             double gridDampingScale, int32_t i, int32_t j) {
  setLane(forcing.gridDamping, lane, gridDampingOf(i, j) * gridDampingScale);
  const std::vector<double>& torque = limbsPushed(keys, i, j) ? keys.limbsOn : keys.limbsOff;
  for (size_t b = 0; b < torque.size(); ++b) setLane(forcing.externalTorque[b], lane, torque[b]);
}

// The same for every lane of a batch at once, lane l's figure in column columns[l] and row
// rows[l]: each joint's torques chosen as a whole pack, by the bits, so that every lane holds
// exactly what setForcingOfLane puts there.
template <class T>
inline void setForcingOfBatch(ForcingT<T>& forcing, const KeyTorques& keys, double gridDampingScale,
                              const int32_t* columns, const int32_t* rows) {
  if constexpr (!kIsPack<T>) {
    setForcingOfLane(forcing, 0, keys, gridDampingScale, columns[0], rows[0]);
  } else {
    using Bits = BitsPack<kLanes<T>>;
    Bits pushed{};
    for (int l = 0; l < kLanes<T>; ++l) {
      setLane(forcing.gridDamping, l, gridDampingOf(columns[l], rows[l]) * gridDampingScale);
      pushed[l] = limbsPushed(keys, columns[l], rows[l]) ? -1 : 0;
    }
    for (size_t b = 0; b < keys.limbsOn.size(); ++b) {
      const Bits on = (Bits)broadcast<T>(keys.limbsOn[b]);
      const Bits off = (Bits)broadcast<T>(keys.limbsOff[b]);
      forcing.externalTorque[b] = (T)((on & pushed) | (off & ~pushed));
    }
  }
}

// The held figure's pull added to lane `lane`'s external torques, joint by joint of its chain,
// the keys' and the pull's together within each joint's effort.
template <class T>
inline void addPullOfLane(ForcingT<T>& forcing, int lane, const HeldFigure& held,
                          const Model& model) {
  for (int32_t n = 0; n < held.jointCount; ++n) {
    const int32_t joint = held.joints[n];
    T& torque = forcing.externalTorque[static_cast<size_t>(joint)];
    setLane(torque, lane,
            withinEffort(laneOf(torque, lane) + held.torque[n], model.bodies[joint].effort));
  }
}

// jointTorque[b] = (target - q) stiffness - damping qdot for a joint with a target angle,
// (-damping qdot) - stiffness q for the others; the damping is the grid place's where the body
// says so.
template <class T>
inline void postureTorques(const Model& model, const ForcingT<T>& forcing, T* jointTorque,
                           const T* qdot, const T* q) {
  for (int b = 0; b < model.count(); ++b) {
    const Body& body = model.bodies[b];
    if (body.target != 0.0) {
      const T damping = body.gridDamping ? forcing.gridDamping : broadcast<T>(body.damping);
      jointTorque[b] = (body.target - q[b]) * body.stiffness - damping * qdot[b];
    } else if (body.gridDamping) {
      jointTorque[b] = (-forcing.gridDamping * qdot[b]) - body.stiffness * q[b];
    } else {
      jointTorque[b] = (-body.damping * qdot[b]) - body.stiffness * q[b];
    }
  }
}

// Each limited joint's soft limits added to its torque: beyond the lower limit the spring and
// damper's torque where it pushes the joint back (positive), beyond the upper where it is
// negative, else nothing; each lane by its own state.
template <class T>
inline void limitTorques(const Model& model, T* jointTorque, const T* qdot, const T* q) {
  const T zero = broadcast<T>(0.0);
  for (int b = 0; b < model.count(); ++b) {
    const Body& body = model.bodies[b];
    if (!body.limited) continue;
    const T push = (body.lower - q[b]) * body.limitStiffness - body.limitDamping * qdot[b];
    const T pull = (body.upper - q[b]) * body.limitStiffness - body.limitDamping * qdot[b];
    const T lower = lanesWhere(lanesLess(q[b], broadcast<T>(body.lower)),
                               lanesWhere(lanesLess(zero, push), push));
    const T upper = lanesWhere(lanesLess(broadcast<T>(body.upper), q[b]),
                               lanesWhere(lanesLess(pull, zero), pull));
    jointTorque[b] = (jointTorque[b] + lower) + upper;
  }
}

FIGURES_ISA_END
