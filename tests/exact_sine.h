// A number for tests: a double whose sine and cosine are the library's exact ones instead of
// the table's. Evaluating the generic dynamics on it checks the recursions apart from the
// table's truncation (up to about 6e-6 in the angle, and rotations that are not quite
// orthogonal because sine and cosine are truncated at different angles).
#pragma once

#include <cmath>

#include "dynamics/evaluation.h"
#include "dynamics/momenta.h"

namespace exact {

struct Real {
  double v = 0.0;
  Real() = default;
  Real(double x) : v(x) {}  // NOLINT: implicit, as the generic code mixes in constants
};

inline Real operator+(Real a, Real b) {
  return a.v + b.v;
}
inline Real operator-(Real a, Real b) {
  return a.v - b.v;
}
inline Real operator*(Real a, Real b) {
  return a.v * b.v;
}
inline Real operator/(Real a, Real b) {
  return a.v / b.v;
}
inline Real operator-(Real a) {
  return -a.v;
}
inline Real& operator+=(Real& a, Real b) {
  return a = a + b;
}
inline Real& operator-=(Real& a, Real b) {
  return a = a - b;
}
inline Real& operator*=(Real& a, Real b) {
  return a = a * b;
}

// Found by argument-dependent lookup from the generic code.
inline Real tableSin(Real x) {
  return std::sin(x.v);
}
inline Real tableCos(Real x) {
  return std::cos(x.v);
}

}  // namespace exact

// The program's recursions on exact sines.
inline void exactMomenta(const Model& model, const double* q, const double* qdot, double* p) {
  static WorkspaceT<exact::Real> ws;
  exact::Real pe[kJointCount], qe[kJointCount], qdote[kJointCount];
  for (int k = 0; k < kJointCount; ++k) {
    qe[k] = q[k];
    qdote[k] = qdot[k];
  }
  computeMomenta(model, ws, pe, qe, qdote);
  for (int k = 0; k < kJointCount; ++k) p[k] = pe[k].v;
}

inline void exactEvaluation(const Model& model, const Forcing& forcing, const double* p,
                            const double* q, double* pdot, double* qdot) {
  static WorkspaceT<exact::Real> ws;
  ForcingT<exact::Real> f;
  f.torsoDamping = forcing.torsoDamping;
  exact::Real pe[kJointCount], qe[kJointCount], pdote[kJointCount], qdote[kJointCount];
  for (int k = 0; k < kJointCount; ++k) {
    f.externalTorque[k] = forcing.externalTorque[k];
    pe[k] = p[k];
    qe[k] = q[k];
  }
  evaluateDynamics(model, ws, f, pe, qe, pdote, qdote);
  for (int k = 0; k < kJointCount; ++k) {
    pdot[k] = pdote[k].v;
    qdot[k] = qdote[k].v;
  }
}
