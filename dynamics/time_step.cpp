/*
 * Advances one figure by one step: lane 0 of its forcing is set from the keys' flags and its grid
 * place, a held figure evaluates with a pulled copy, and every evaluation of the integrator runs
 * the figure's dynamics.
 */
#include "dynamics/time_step.h"

void stepFigure(const Model& model, Workspace& ws, Forcing& forcing, double* p, double* q,
                const StepForcing& step, int64_t figure, int32_t i, int32_t j) {
  setForcingOfLane(forcing, 0, step.flags, i, j);
  // The held figure's pull is added for this step alone: the record keeps the keys' forcing.
  Forcing pulled;
  const bool held = figure == step.held.figure;
  if (held) {
    pulled = forcing;
    addPullOfLane(pulled, 0, step.held);
  }
  // A reference, so the lambda reads the chosen forcing without a copy per evaluation.
  const Forcing& applied = held ? pulled : forcing;
  integrateStep(p, q, [&](const double* pIn, const double* qIn, double* pdot, double* qdot) {
    evaluateDynamics(model, ws, applied, pIn, qIn, pdot, qdot);
  });
}

void stepFigure(const Model& model, Workspace& ws, Forcing& forcing, double* p, double* q,
                int32_t verticalMode, int32_t horizontalDirection, int32_t i, int32_t j) {
  stepFigure(model, ws, forcing, p, q, StepForcing{{verticalMode, horizontalDirection}, {}}, -1, i,
             j);
}
