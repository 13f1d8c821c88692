// The correctly rounded quotient a / b from a multiplication and its correction, for packs of
// lanes that have a fused multiply-add, given y = RN(1 / b), the correctly rounded reciprocal of
// b (known once per divisor: built with the sine table, folded into the derived kernel, or
// computed anyway). Every quotient is the bits that the division gives: each lane's result is
// checked exactly, and a lane that fails the check takes the division. Other lane types divide.
#pragma once

#include <cstdint>

#ifndef FIGURES_DIVIDER_ONLY
#define FIGURES_DIVIDER_ONLY 0
#endif

#include "numerics/lanes.h"
#include "numerics/simd.h"

FIGURES_ISA_BEGIN

// Leaves out of exact every lane where q is not shown to be RN(a / b): the check of
// reciprocalQuotient below, on any q.
template <class T>
inline void keepExactQuotients(T a, T b, T q, LaneMask<T>& exact) {
  using Bits = BitsPack<kLanes<T>>;
  constexpr int64_t kExponent = 0x7FF0000000000000;
  const T r = fusedMultiplySubtractFrom(a, b, q);
  // 2^(e - 53) from the exponent of |q| (1 - 2^-53) 2^-53 (0 where that is not normal), then
  // times b: exact while the bound is a normal number. A negative b gives a negative bound,
  // which nothing passes.
  const T halfGap = (T)((Bits)(q * ((1.0 - 0x1p-53) * 0x1p-53)) & kExponent);
  const T bound = halfGap * b;
  exact = whereNotLess(exact, bound, broadcast<T>(0x1p-1022));
  exact = whereLess(exact, magnitude(r), bound);
}

// RN(a / b) in every lane, with y = RN(1 / b) in every lane.
//
// q0 = RN(a y), r0 = a - b q0 and q1 = RN(q0 + r0 y), the last two with one rounding each
// (Markstein: q1 is RN(a / b) when y is RN(1 / b) and nothing under- or overflows). q1 is taken
// where the remainder r1 = RN(a - b q1) shows it, exactly: a / b - q1 = (a - b q1) / b, and q1
// is RN(a / b) when that is less than half the gap from q1 to its nearer neighbour, 2^(e - 53)
// for 2^e <= |q1| < 2^(e + 1), or 2^(e - 54) when |q1| = 2^e (the gap below is half); a
// quotient is never a midpoint. So the test is |r1| < |b| 2^(e - 53), with 2^e the exponent of
// |q1| (1 - 2^-53), which is 2^(e - 1) just where |q1| = 2^e. That bound is a double, computed
// exactly while it is a normal number, and rounding is monotonic: the rounded |r1| is below it
// only if the exact one is, whatever the steps' errors. A lane that fails (a wrong q1, a bound
// too small to be exact, an infinity, a NaN, a zero a, whose q1 can have the wrong sign of
// zero) takes the division: the caller learns which lanes those are (exact), and either
// divides them at once or, where many quotients are taken in a row, repeats the whole work
// with the divider when any lane of any of them failed.
template <class T>
inline T reciprocalQuotient(T a, T b, T y, LaneMask<T>& exact) {
  const T q0 = a * y;
  const T r0 = fusedMultiplySubtractFrom(a, b, q0);
  const T q1 = fusedMultiplyAdd(r0, y, q0);
  keepExactQuotients(a, b, q1, exact);
  return q1;
}

// Where the kernels take quotients from reciprocals: where it measured faster than the divider,
// 8 lanes with AVX-512 (with 4 lanes of AVX2 the masks cost more than the divisions save; NEON
// has not been measured on hardware). FIGURES_DIVIDER_ONLY builds the divider's kernels, for
// the benchmark's comparison.
template <class T>
inline constexpr bool kQuotientsFromReciprocals =
    kFusedLanes<T>&& kLanes<T> == 8 && !FIGURES_DIVIDER_ONLY;

// RN(a / b) in every lane as the kernels take it: from y = RN(1 / b) where that pays (lanes it
// cannot show exact are left out of exact, their quotient not to be used), else the division.
template <class T>
inline T quotient(T a, T b, T y, LaneMask<T>& exact) {
  if constexpr (kQuotientsFromReciprocals<T>) {
    return reciprocalQuotient(a, b, y, exact);
  } else {
    (void)y;
    (void)exact;
    return a / b;
  }
}

// The same with the divisor and its reciprocal constants, the same in every lane.
template <class T>
requires kIsPack<T>
inline T quotient(T a, double b, double y, LaneMask<T>& exact) {
  return quotient(a, broadcast<T>(b), broadcast<T>(y), exact);
}

// RN(a / b) in every lane from y = RN(1 / b), each lane that cannot be shown exact taking the
// division at once; usedDivider says which did. Needs a fused multiply-add (kFusedLanes).
template <class T>
inline T checkedQuotient(T a, T b, T y, LaneMask<T>& usedDivider) {
  LaneMask<T> exact = everyLane<T>();
  const T q = reciprocalQuotient(a, b, y, exact);
  usedDivider = ~exact;
  if (everyLaneIn<T>(exact)) return q;
  return select<T>(exact, q, a / b);
}

FIGURES_ISA_END
