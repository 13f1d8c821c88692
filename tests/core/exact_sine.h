// A number for tests: a double whose sine and cosine are the library's exact ones instead of
// the table's. Evaluating the generic dynamics on it checks the recursions apart from the
// table's truncation (up to about 6e-6 in the angle, and rotations that are not quite
// orthogonal because sine and cosine are truncated at different angles).
#pragma once

#include <cmath>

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
