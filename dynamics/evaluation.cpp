/*
 * Instantiates the single-figure, double-precision dynamics evaluation here, once.
 */
#include "dynamics/evaluation.h"

template void evaluateDynamics<double>(const Model&, Workspace&, const Forcing&, const double*,
                                       const double*, double*, double*);
