// Table-driven sine and cosine: one table of sine values over [0, 2 pi], built once.
#pragma once

#include <immintrin.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "spatial/lanes.h"

constexpr int32_t kSineTableSize = 1000000;

struct SineTable {
  double* entries = nullptr;  // entries[i] = sin(i * step); owned, never freed
  double step = 0.0;          // 6.283185307179586 / (count - 1)
  int32_t count = 0;
};

// The process's one table.
extern SineTable sineTable;

// Fills sineTable with count >= 2 entries. A failed allocation ends the process with one
// line on standard error and exit status 1. Building again with the same count keeps the table.
void buildSineTable(int32_t count);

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

// Sine of x from the table: reduce to below one turn, truncate to an index, no interpolation.
inline double tableSin(double x) {
  // The guard comes before any conversion: converting NaN, an infinity or a value beyond
  // int32 range to an integer is undefined behaviour.
  if (!(std::fabs(x * 0.15915494309189535) < 1073741824.0)) return tableSinOutOfRange(x);
  const SineIndex n = sineTableIndex(x);
  const double entry = sineTable.entries[n.index];
  return n.negative ? -entry : entry;
}

// entries[index[l]] in every lane, with one gather instruction where the build has one.
template <class P>
inline P gatherEntries(const IndexPack<kLanes<P>>& index) {
#if defined(__AVX512F__)
  if constexpr (kLanes<P> == 8) {
    // The masked forms with an explicit source: the unmasked ones leave GCC warning about an
    // uninitialised operand inside its own header.
    return (P)_mm512_mask_i32gather_pd(_mm512_setzero_pd(), 0xFF, (__m256i)index, sineTable.entries,
                                       sizeof(double));
  }
#endif
#if defined(__AVX2__)
  if constexpr (kLanes<P> == 4) {
    const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    return (P)_mm256_mask_i32gather_pd(_mm256_setzero_pd(), sineTable.entries, (__m128i)index, all,
                                       sizeof(double));
  }
#endif
  P entry;
  for (int l = 0; l < kLanes<P>; ++l) entry[l] = sineTable.entries[index[l]];
  return entry;
}

// Whether every lane of a comparison's result is true (all bits set), in one test where the
// build has the instructions for it.
template <class M>
inline bool allLanes(const M& mask) {
  constexpr int W = sizeof(M) / sizeof(int64_t);
#if defined(__AVX512F__)
  if constexpr (W == 8) return _mm512_cmpneq_epi64_mask((__m512i)mask, _mm512_set1_epi64(-1)) == 0;
#endif
#if defined(__AVX__)
  if constexpr (W == 4) return _mm256_movemask_pd((__m256d)mask) == 0xF;
#endif
  if constexpr (W == 2) return _mm_movemask_pd((__m128d)mask) == 0x3;
  bool all = true;
  for (int l = 0; l < W; ++l) all = all && mask[l] != 0;
  return all;
}

// The same lookup in every lane: the index is computed per lane with the same products and
// truncations, then each lane reads its own entry. When any lane is outside the fast path's
// range, every lane takes the scalar lookup, which gives the same value for the others.
template <class P>
requires kIsPack<P>
inline P tableSin(P x) {
  constexpr int W = kLanes<P>;
  using Index = IndexPack<W>;
  const P turns = x * 0.15915494309189535;
  const auto inRange = (turns < 1073741824.0) & (turns > -1073741824.0);
  P out;
  if (!allLanes(inRange)) {
    for (int l = 0; l < W; ++l) out[l] = tableSin(x[l]);
    return out;
  }
  const Index k = __builtin_convertvector(turns, Index);
  const Index m = k * 2;
  const P r = x - __builtin_convertvector(m, P) * 3.141592653589793;
  // n = r / step truncated toward zero; a negative r reads entry -n and negates it.
  const auto negative = r < 0.0;
  const Index n = __builtin_convertvector(r / sineTable.step, Index);
  const Index index = n < 0 ? -n : n;
  const P entry = gatherEntries<P>(index);
  return negative ? -entry : entry;
}

// Cosine as the sine of the complementary angle; no separate table.
template <class T>
inline T tableCos(T x) {
  return tableSin(1.5707963267948966 - x);
}

FIGURES_ISA_END
