// Table-driven sine and cosine: one table of sine values over [0, 2 pi], built once.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "numerics/lanes.h"
#include "numerics/quotient.h"
#include "numerics/simd.h"

constexpr int32_t kSineTableSize = 1000000;

struct SineTable {
  double* entries = nullptr;    // entries[i] = sin(i * step); owned; freed when built anew
  double step = 0.0;            // 6.283185307179586 / (count - 1)
  double stepReciprocal = 0.0;  // RN(1 / step), for the lanes' index (numerics/quotient.h)
  int32_t count = 0;
};

// The process's one table.
extern SineTable sineTable;

// Fills sineTable with count >= 2 entries. A failed allocation ends the process with one
// line on standard error and exit status 1. Building again with the same count keeps the table;
// with another count replaces it and frees the old one.
void buildSineTable(int32_t count);

// How this build fills the table: "exact" (correctly rounded sines, the same everywhere) or
// "library" (the C library's).
const char* sineTableKind();

// entries[i] = the C library's sin(i * step), the product formed in double: the default fill
// (the other, fillCorrectlyRoundedSines, is in numerics/exact_sine.h).
void fillLibrarySines(double* entries, int32_t count, double step);

// Angles whose turn count does not fit the fast path (|x| / 2 pi >= 2^30), infinities and NaN.
double tableSinOutOfRange(double x);

// The entry that the lookup reads and whether it is negated (the reduced angle is below 0;
// a tiny negative angle reads -entries[0], that is -0.0). Only for |x| / (2 pi) < 2^30.
struct SineIndex {
  int32_t index;
  bool negative;
};

FIGURES_ISA_BEGIN

inline SineIndex sineTableIndex(double x) {
  // Turn count truncated toward zero; m = 2k whole half turns.
  const int32_t k = static_cast<int32_t>(x * 0.15915494309189535);
  const int32_t m = k * 2;
  const double r = x - static_cast<double>(m) * 3.141592653589793;
  if (r < 0.0) return {-static_cast<int32_t>(r / sineTable.step), true};
  return {static_cast<int32_t>(r / sineTable.step), false};
}

// Sine of x from the table for |x| / 2 pi < 2^30: reduce to below one turn, truncate to an
// index, no interpolation.
inline double tableSinInRange(double x) {
  const SineIndex n = sineTableIndex(x);
  const double entry = sineTable.entries[n.index];
  return n.negative ? -entry : entry;
}

// Sine of x from the table, for any x.
inline double tableSin(double x) {
  // The guard comes before any conversion: converting NaN, an infinity or a value beyond
  // int32 range to an integer is undefined behaviour.
  if (!(std::fabs(x * 0.15915494309189535) < 1073741824.0)) return tableSinOutOfRange(x);
  return tableSinInRange(x);
}

// Whether every lane of x is within the fast lookup's range (|x| / 2 pi < 2^30); false for
// an infinity or NaN.
template <class T>
inline bool inTableRange(T x) {
  if constexpr (kIsPack<T>) {
    const T turns = x * 0.15915494309189535;
    return allLanes((turns < 1073741824.0) & (turns > -1073741824.0));
  } else {
    return std::fabs(x * 0.15915494309189535) < 1073741824.0;
  }
}

// The lookup in every lane, for angles within the fast range (inTableRange): the index is
// computed per lane with the scalar lookup's products and truncations, then each lane reads
// its own entry. n = r / step truncated toward zero is the truncation of the correctly rounded
// quotient, taken from the reciprocal of step where that pays (numerics/quotient.h): a lane
// left out of exact reads an entry that is not to be used. Always inlined: a derived kernel
// calls it from straight-line code, where the compiler's size limits would otherwise leave some
// calls out of line (and a call spills every value that is live).
template <class P>
requires kIsPack<P>
[[gnu::always_inline]] inline P tableSinInRange(P x, LaneMask<P>& exact) {
  constexpr int W = kLanes<P>;
  using Index = IndexPack<W>;
  const Index k = __builtin_convertvector(x * 0.15915494309189535, Index);
  const Index m = k * 2;
  const P r = x - __builtin_convertvector(m, P) * 3.141592653589793;
  // A negative r reads entry -n and negates it.
  const auto negative = r < 0.0;
  const P steps = quotient(r, sineTable.step, sineTable.stepReciprocal, exact);
  const Index n = __builtin_convertvector(steps, Index);
  const Index index = n < 0 ? -n : n;
  const P entry = gatherLanes<P>(sineTable.entries, index);
  return negative ? -entry : entry;
}

// The same, each lane whose index could not be shown exact taking the division at once.
template <class P>
requires kIsPack<P>
inline P tableSinInRange(P x) {
  LaneMask<P> exact = everyLane<P>();
  const P sine = tableSinInRange(x, exact);
  if (everyLaneIn<P>(exact)) return sine;
  P out;
  for (int l = 0; l < kLanes<P>; ++l) out[l] = tableSinInRange(x[l]);
  return out;
}

// The scalar lookup in the lanes' form: always exact.
template <class M>
inline double tableSinInRange(double x, M& /*exact*/) {
  return tableSinInRange(x);
}

// The same lookup in every lane. When any lane is outside the fast range, every lane takes the
// scalar lookup, which gives the same value for the others.
template <class P>
requires kIsPack<P>
inline P tableSin(P x) {
  if (inTableRange(x)) return tableSinInRange(x);
  P out;
  for (int l = 0; l < kLanes<P>; ++l) out[l] = tableSin(x[l]);
  return out;
}

// Cosine as the sine of the complementary angle; no separate table.
template <class T>
inline T tableCos(T x) {
  return tableSin(1.5707963267948966 - x);
}

FIGURES_ISA_END
