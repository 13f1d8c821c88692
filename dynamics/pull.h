// The pull on a figure that the user holds: a damped spring from the grabbed point of the drawn
// figure to the pointer, acting through the generalised torques of the joints from the root to
// the grabbed body, tau_j = ((P - O_j) x F)_z: the virtual work of F along the drawn point's
// motion. The force is scaled by the figure's effective mass at the point, so that every body,
// light or heavy, follows the pointer alike and stably:
//   F = m (w^2 (T - P) - 2 z w v_P),  1 / m the largest eigenvalue of J M^-1 J^T,
// capped at a multiple of the figure's weight.
#pragma once

#include <cstdint>

#include "dynamics/controller.h"
#include "model/model.h"

// A point of one figure's body, held: the body (that joint k turns) and the point in the frame
// that its picture is drawn in (scene units, the joint at the origin).
struct Grab {
  int64_t figure = -1;
  int32_t body = kTorso;
  double x = 0.0;
  double y = 0.0;
};

// The pull's spring. The force is held through a step, whose three evaluations advance the state
// by two time steps' worth (dt/2 + dt + dt/2): w times that span is 0.42, well under 1, so the
// held force never overshoots; critically damped, the point settles without swinging about the
// pointer.
constexpr double kPullFrequency = 20.0;    // w, radians per second (3.2 Hz)
constexpr double kPullDampingRatio = 1.0;  // z
constexpr double kPullWeights = 4.0;       // |F| at most this many times the figure's weight

// The drawn chain of a grab: the joints from the root to the grabbed body, where each is drawn
// (O_j) and where the grabbed point is drawn (P), in the scene, for the figure's angles q and its
// pivot (originX, originY): the drawing's translations and rotations composed in double, with
// sines and cosines that are the same on every platform.
struct DrawnChain {
  int32_t count = 0;
  int32_t joints[kMaxChainJoints]{};
  double jointX[kMaxChainJoints]{};
  double jointY[kMaxChainJoints]{};
  double pointX = 0.0;
  double pointY = 0.0;
};
DrawnChain drawnChain(const double* q, const Grab& grab, double originX, double originY);

// The Jacobian of the drawn point, its two rows as vectors over the joints: column j is
// z x (P - O_j) on the chain's joints, zero elsewhere.
struct PullJacobian {
  double x[kJointCount]{};
  double y[kJointCount]{};
};
PullJacobian pullJacobian(const DrawnChain& chain);

// The pull's law for the figure held at the chain: from the Jacobian's rows and their images
// under the inverse mass matrix, mx = M^-1 jx and my = M^-1 jy (the velocity recursion's
// velocities for those momenta), and the momenta p at the step's start:
// v_P = J M^-1 p = (mx . p, my . p), A = J M^-1 J^T. The figure, its chain's joints, their
// torques and the force.
HeldFigure pullForce(const Model& model, int64_t figure, const DrawnChain& chain,
                     const PullJacobian& jacobian, const double* mx, const double* my,
                     const double* p, double targetX, double targetY);
