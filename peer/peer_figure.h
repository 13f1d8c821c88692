// The figure in the peer engine (MuJoCo), loaded from peer/figure.xml: its mass matrix and the
// rates of our canonical equations computed by its dynamics, for checks and benchmarks.
#pragma once

#include <mujoco/mujoco.h>

#include <string>

#include "dynamics/controller.h"
#include "model/humanoid.h"

class PeerFigure {
 public:
  // Loads the model file; copies > 1 puts that many independent figures side by side (for
  // timing whole grids). Throws std::runtime_error with the engine's message on failure.
  explicit PeerFigure(const std::string& path, int copies = 1);
  ~PeerFigure();
  PeerFigure(const PeerFigure&) = delete;
  PeerFigure& operator=(const PeerFigure&) = delete;

  // The 13 by 13 joint-space mass matrix at angles q, row-major, in our joint order.
  void massMatrix(const double* q, double* M);

  // The rates of our state (momenta p, angles q) by the engine's dynamics: qdot = M^-1 p, and
  // pdot = M qacc + Mdot qdot with qacc from its forward dynamics under our posture torques and
  // forcing (those of our model, the built-in figure). Mdot qdot is a fourth-order central
  // difference of M along qdot.
  void rates(const Model& ours, const Forcing& forcing, const double* p, const double* q,
             double* pdot, double* qdot);

  mjModel* model = nullptr;
  mjData* data = nullptr;

 private:
  int address_[kJointCount];  // qpos and dof address of our joint k (one figure)
};
