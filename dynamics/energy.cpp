/*
 * Measures a figure's energies: one dynamics evaluation supplies the joint velocities for the
 * kinetic part, and the bodies' scene frames place each centre of mass for gravity's part. The
 * buffers are sized once at construction and reused.
 */
#include "dynamics/energy.h"

#include "dynamics/evaluation.h"
#include "model/drawn_frames.h"

EnergyMeter::EnergyMeter(const Model& model)
    : workspace_(model),
      forcing_(model.count()),
      pdot_(static_cast<size_t>(model.count())),
      qdot_(pdot_.size()),
      frames_(pdot_.size()) {}

Energies EnergyMeter::of(const Model& model, const double* p, const double* q) {
  const int n = model.count();
  evaluateDynamics(model, workspace_, forcing_, p, q, pdot_.data(), qdot_.data());
  Energies e;
  // Half of qdot . p, which equals 1/2 qdot^T M qdot since p = M qdot.
  for (int k = 0; k < n; ++k) e.kinetic = e.kinetic + qdot_[k] * p[k];
  e.kinetic = 0.5 * e.kinetic;
  bodyFrames(model, q, frames_.data());
  for (int b = 0; b < n; ++b) {
    const Body& body = model.bodies[b];
    double x = 0.0, y = 0.0;
    frames_[b].toScene(body.centreOfMass.x, body.centreOfMass.y, x, y);
    e.potential = e.potential - body.mass * (model.gravity[0] * x + model.gravity[1] * y);
    const double stretch = q[b] - body.target;
    e.potential = e.potential + 0.5 * body.stiffness * stretch * stretch;
  }
  return e;
}
