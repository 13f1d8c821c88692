#include "dynamics/time_step.h"

void stepFigure(const Model& model, Workspace& ws, Forcing& forcing, double* p, double* q,
                int32_t verticalMode, int32_t horizontalDirection, int32_t i, int32_t j) {
  setForcing(forcing, verticalMode, horizontalDirection, i, j);
  integrateStep(p, q, [&](const double* pIn, const double* qIn, double* pdot, double* qdot) {
    evaluateDynamics(model, ws, forcing, pIn, qIn, pdot, qdot);
  });
}
