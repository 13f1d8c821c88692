// A figure's energy from its state, off the stepping path: its kinetic energy from the joint
// velocities and momenta, its potential energy from where gravity finds the centres of mass, and
// what its posture springs hold. Damping, the keys and the pull do work on it; without them the
// total is what a step should keep.
#pragma once

#include <vector>

#include "dynamics/controller.h"
#include "model/drawn_figure.h"
#include "model/model.h"
#include "model/workspace.h"

struct Energies {
  double kinetic = 0.0;
  double potential = 0.0;  // gravity's and the springs', zero with every centre at the origin
  double total() const { return kinetic + potential; }
};

// Sized for one model once; measuring allocates nothing.
class EnergyMeter {
 public:
  explicit EnergyMeter(const Model& model);

  // The energies of one figure with momenta p and angles q: kinetic 1/2 sum qdot_k p_k, with
  // qdot the evaluation's joint velocities; potential -sum m g . c over the centres of mass c
  // placed by the bodies' frames, plus 1/2 stiffness (angle - target)^2 for each spring.
  Energies of(const Model& model, const double* p, const double* q);

 private:
  Workspace workspace_;
  Forcing forcing_;
  std::vector<double> pdot_, qdot_;
  std::vector<DrawnFrame> frames_;
};
