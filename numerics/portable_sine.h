// The portable sine and cosine in every lane: the same IEEE additions and multiplications as
// portableSinCos (numerics/exact_sine.h), so each lane of a pack has the bits of the scalar
// call, on every platform and compiler. Angles within 8 radians take the lanes' own path; a pack
// with a larger angle, an infinity or NaN in a lane is computed lane by lane.
#pragma once

#include "numerics/exact_sine.h"
#include "numerics/lanes.h"
#include "numerics/simd.h"

namespace portable_sine {

// pi/2 as P1 + P2 + P3, within 1.1e-37: P1 and P2 have 32 significant bits, so k P1 and k P2
// are exact for the small k of a reduction.
inline constexpr double kHalfPi1 = 0x1.921fb544p+0;
inline constexpr double kHalfPi2 = 0x1.0b4611a6p-34;
inline constexpr double kHalfPi3 = 0x1.3198a2e037073p-69;

// 1/n! rounded to double, n = 0 to 17: the two series' coefficients.
inline constexpr double kInverseFactorial[18] = {
    0x1p+0,
    0x1p+0,
    0x1p-1,
    0x1.5555555555555p-3,
    0x1.5555555555555p-5,
    0x1.1111111111111p-7,
    0x1.6c16c16c16c17p-10,
    0x1.a01a01a01a01ap-13,
    0x1.a01a01a01a01ap-16,
    0x1.71de3a556c734p-19,
    0x1.27e4fb7789f5cp-22,
    0x1.ae64567f544e4p-26,
    0x1.1eed8eff8d898p-29,
    0x1.6124613a86d09p-33,
    0x1.93974a8c07c9dp-37,
    0x1.ae7f3e733b81fp-41,
    0x1.ae7f3e733b81fp-45,
    0x1.952c77030ad4ap-49,
};

// The sine and cosine of r, 0 <= r <= 8 (or -0), without the quadrant's signs and swap: h = r -
// k pi/2 in one double, then the two series to z^8 / 16! and z^8 / 17!, below 2^-60 of the
// result for |h| <= pi/4. k is returned as T, for the quadrant.
template <class T>
inline void reducedSinCos(T r, T& s, T& c, T& k) {
  if constexpr (kIsPack<T>) {
    k = __builtin_convertvector(
        __builtin_convertvector(r * 0x1.45f306dc9c883p-1 + 0.5, IndexPack<kLanes<T>>), T);
  } else {
    k = static_cast<double>(static_cast<int>(r * 0x1.45f306dc9c883p-1 + 0.5));  // r * 2/pi
  }
  // Two-sum of r - k P1 and -(k P2), then the third part.
  const T a = r - k * kHalfPi1, b = -(k * kHalfPi2);
  const T sum = a + b;
  const T bb = sum - a;
  const T low = (a - (sum - bb)) + (b - bb);
  const T h = sum + (low - k * kHalfPi3);
  const T z = h * h;
  s = T{} + 0.0;
  c = T{} + 0.0;
  for (int n = 8; n >= 0; --n) {
    const double odd = kInverseFactorial[2 * n + 1], even = kInverseFactorial[2 * n];
    s = (n % 2 ? -odd : odd) + z * s;
    c = (n % 2 ? -even : even) + z * c;
  }
  s = h * s;
}

}  // namespace portable_sine

FIGURES_ISA_BEGIN

// portableSinCos of one angle, as the lanes' form below takes it.
inline void lanesSinCos(double x, double& sine, double& cosine) {
  ::portableSinCos(x, sine, cosine);
}

// portableSinCos in every lane of a pack, each lane the scalar call's bits.
template <class P>
requires kIsPack<P>
inline void lanesSinCos(P x, P& sine, P& cosine) {
  const auto negative = x < 0.0;
  const P r = negative ? -x : x;
  if (!allLanes(r <= 8.0)) {  // a lane beyond 8 radians, an infinity or NaN
    for (int l = 0; l < kLanes<P>; ++l) {
      double s, c;
      ::portableSinCos(x[l], s, c);
      sine[l] = s;
      cosine[l] = c;
    }
    return;
  }
  P s, c, k;
  portable_sine::reducedSinCos(r, s, c, k);
  // The quadrant k mod 4 (k >= 0): odd swaps sine and cosine; the sine is negated in quadrants
  // 2 and 3, the cosine in 1 and 2; then the sine of a negative angle.
  const BitsPack<kLanes<P>> quadrant = __builtin_convertvector(k, BitsPack<kLanes<P>>);
  const auto odd = (quadrant & 1) != 0;
  const auto upper = (quadrant & 2) != 0;
  const P sinMagnitude = odd ? c : s;
  const P cosMagnitude = odd ? s : c;
  const P sinSigned = upper ? -sinMagnitude : sinMagnitude;
  sine = negative ? -sinSigned : sinSigned;
  cosine = (odd != upper) ? -cosMagnitude : cosMagnitude;
}

FIGURES_ISA_END
