// A number for tests: a double whose sine and cosine are the library's exact ones instead of
// the table's. Evaluating the generic dynamics on it checks the recursions apart from the
// table's truncation (up to about 6e-6 in the angle, and rotations that are not quite
// orthogonal because sine and cosine are truncated at different angles).
#pragma once

#include <cmath>
#include <vector>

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
inline bool lanesLess(Real a, Real b) {
  return a.v < b.v;
}
inline Real lanesWhere(bool set, Real x) {
  return set ? x : Real(0.0);
}
inline void lanesSinCos(Real x, Real& sine, Real& cosine) {
  sine = std::sin(x.v);
  cosine = std::cos(x.v);
}

}  // namespace exact

// The program's recursions on exact sines, for a figure of any model.
inline void exactMomenta(const Model& model, const double* q, const double* qdot, double* p) {
  WorkspaceT<exact::Real> ws(model);
  const int n = model.count();
  std::vector<exact::Real> pe(n), qe(q, q + n), qdote(qdot, qdot + n);
  computeMomenta(model, ws, pe.data(), qe.data(), qdote.data());
  for (int k = 0; k < n; ++k) p[k] = pe[k].v;
}

inline void exactEvaluation(const Model& model, const Forcing& forcing, const double* p,
                            const double* q, double* pdot, double* qdot) {
  WorkspaceT<exact::Real> ws(model);
  const int n = model.count();
  ForcingT<exact::Real> f(n);
  f.gridDamping = forcing.gridDamping;
  std::vector<exact::Real> pe(p, p + n), qe(q, q + n), pdote(n), qdote(n);
  for (int k = 0; k < n; ++k) f.externalTorque[k] = forcing.externalTorque[k];
  evaluateDynamics(model, ws, f, pe.data(), qe.data(), pdote.data(), qdote.data());
  for (int k = 0; k < n; ++k) {
    pdot[k] = pdote[k].v;
    qdot[k] = qdote[k].v;
  }
}
