// The pull on a figure that the user holds: a damped spring from the grabbed point of the drawn
// figure to the pointer, acting through the generalised torques of the joints from the root to
// the grabbed body, tau_j = ((P - O_j) x F)_z: the virtual work of F along the drawn point's
// motion. The force is scaled by the figure's effective mass at the point, so that every body,
// light or heavy, follows the pointer alike and stably:
//   F = 2 z w m (u - v_P),  u = (w / 2 z) (T - P) at most kPullTopSpeed long,
//   1 / m the largest eigenvalue of A = J M^-1 J^T,
// which is m (w^2 (T - P) - 2 z w v_P) while the stretch is below 2 z kPullTopSpeed / w. The
// force is held through the step, so it is bounded by what it does in one step: the kinetic
// energy that its impulse h tau (h = 2 dt, the step's span) adds at the step's state,
//   dT = h qdot . tau + h^2 / 2 tau . M^-1 tau = h v_P . F + h^2 / 2 F . A F,
// at most kPullStepLift times the figure's weight (joules of the model); a larger F is
// shortened to the length that adds exactly that.
#pragma once

#include <cstdint>

#include "spatial/spatial_types.h"

// A point of one figure's body, held: the body (that joint k turns) and the point in the frame
// that it is drawn in (scene units, the joint at the origin; model/drawn_frames.h).
struct Grab {
  int64_t figure = -1;
  int32_t body = 0;
  double x = 0.0;
  double y = 0.0;
};

// A point of a figure held by the user, and the pointer in the scene that pulls it.
struct HeldPoint {
  Grab grab;
  double targetX = 0.0;
  double targetY = 0.0;
};

// The pull's spring. The force is held through a step, whose three evaluations advance the state
// by two time steps' worth (dt/2 + dt + dt/2): the spring's velocity gain over that span,
// 2 z w h, is 0.84 in the direction where the point moves most easily and less in every other,
// below 1, so the held force never overshoots; critically damped, the point settles without
// swinging about the pointer.
constexpr double kPullFrequency = 20.0;    // w, radians per second (3.2 Hz)
constexpr double kPullDampingRatio = 1.0;  // z

// The speed that the spring asks of the point, at most: scene units per second (a stretch of 6
// units). Beyond it the pointer draws the point at this speed and the damping keeps its full
// hold, where a capped force would let the point overshoot ever faster.
constexpr double kPullTopSpeed = 60.0;

// The kinetic energy that one step's pull may add to the figure, at most: the work of lifting the
// figure by this many metres of the model. The posture damping (3 to 21 at the torso, 5.1 at every
// other joint) takes energy out as d qdot^2, so joint rates stay where that matches at most this
// much a step, well within what the explicit step follows; a stronger pull, above all on a light
// outer body, would spin it faster than the step can follow and the state would diverge.
constexpr double kPullStepLift = 0.5;

// How a held point moves: where it is drawn (x, y), its velocity v_P = J M^-1 p, and
// A = J M^-1 J^T (its rows xx xy, yx yy), all in the scene.
struct PointMotion {
  double x = 0.0, y = 0.0;
  double vx = 0.0, vy = 0.0;
  double axx = 0.0, axy = 0.0, ayx = 0.0, ayy = 0.0;
};

// The pull's law: the force F on a held point towards the pointer (targetX, targetY), for a
// figure of the given weight (newtons of the model), which the step may give at most headroom
// more kinetic energy (joules; none where it is 0 or less: F then only takes energy out, or is
// 0). False, F zero, where the point cannot be moved (on a pivot) or F is not finite.
bool pullLaw(const PointMotion& point, double weight, double headroom, double targetX,
             double targetY, double& fx, double& fy);

// The length of gravity's linear part: the weight of a unit mass.
double gravityOf(const SpatialVector& gravity);
