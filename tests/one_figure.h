// One figure stepped on the scalar path, the reference that every batch and thread count must
// equal, and the keys' forcing of one figure.
#pragma once

#include <cstdint>
#include <vector>

#include "dynamics/controller.h"
#include "dynamics/evaluation.h"
#include "dynamics/time_step.h"

// The keys' forcing of the figure in column i, row j, as the stepping sets it.
inline void setForcing(Forcing& forcing, const Model& model, int32_t verticalMode,
                       int32_t horizontalDirection, int32_t i, int32_t j) {
  KeyTorques keys(model.count());
  findKeyTorques(model, ForcingFlags{verticalMode, horizontalDirection}, keys);
  setForcingOfLane(forcing, 0, keys, model.gridDampingScale, i, j);
}

// The model's scheme over the scalar evaluation of the model with the given forcing.
inline void integrateFigureStep(const Model& model, Workspace& ws, const Forcing& forcing,
                                double* p, double* q) {
  std::vector<double> scratch(kStepScratchPerJoint * static_cast<size_t>(model.count()));
  stepModel(model, p, q, scratch.data(),
            [&](const double* pIn, const double* qIn, double* pdot, double* qdot) {
              evaluateDynamics(model, ws, forcing, pIn, qIn, pdot, qdot);
            });
}

// One figure of the model, number `figure` in column i and row j, advanced by one step on the
// scalar path: its forcing from the keys' flags and its grid place, the held figure's pull
// added where it is the one held, then the scheme over the scalar evaluation.
inline void stepFigure(const Model& model, Workspace& ws, Forcing& forcing, double* p, double* q,
                       const ForcingFlags& flags, const HeldFigure* held, int64_t figure, int32_t i,
                       int32_t j) {
  setForcing(forcing, model, flags.verticalMode, flags.horizontalDirection, i, j);
  if (held != nullptr && held->figure == figure) addPullOfLane(forcing, 0, *held, model);
  integrateFigureStep(model, ws, forcing, p, q);
}

// The same with no figure held, the flags as two integers.
inline void stepFigure(const Model& model, Workspace& ws, Forcing& forcing, double* p, double* q,
                       int32_t verticalMode, int32_t horizontalDirection, int32_t i, int32_t j) {
  stepFigure(model, ws, forcing, p, q, ForcingFlags{verticalMode, horizontalDirection}, nullptr, -1,
             i, j);
}
