// Everything that names an instruction set: a table gather, an all-lanes test and a fused
// multiply-add for packs of lanes, which processor features the batched kernels may use, and
// the hint for spin loops. Each has a plain version beside it that every target compiles, with
// the same results. Beside them the lane tests built on the all-lanes test (allWithin).
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#if defined(__aarch64__)
#include <arm_neon.h>
#endif

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "numerics/lanes.h"

FIGURES_ISA_BEGIN

// table[index[l]] in every lane, with one gather instruction where the build has one.
template <class P>
inline P gatherLanes(const double* table, const IndexPack<kLanes<P>>& index) {
#if defined(__AVX512F__)
  if constexpr (kLanes<P> == 8) {
    // The masked form with an explicit source: the unmasked one leaves GCC warning about an
    // uninitialised operand inside its own header.
    return (P)_mm512_mask_i32gather_pd(_mm512_setzero_pd(), 0xFF, (__m256i)index, table,
                                       sizeof(double));
  }
#endif
#if defined(__AVX2__)
  if constexpr (kLanes<P> == 4) {
    const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    return (P)_mm256_mask_i32gather_pd(_mm256_setzero_pd(), table, (__m128i)index, all,
                                       sizeof(double));
  }
#endif
  P entry;
  for (int l = 0; l < kLanes<P>; ++l) entry[l] = table[index[l]];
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
#if defined(__SSE2__)
  if constexpr (W == 2) return _mm_movemask_pd((__m128d)mask) == 0x3;
#endif
  bool all = true;
  for (int l = 0; l < W; ++l) all = all && mask[l] != 0;
  return all;
}

// Whether this compilation has a fused multiply-add instruction for the lanes of P: AVX-512F for
// 8 lanes, FMA (beside AVX2) for 4, NEON for 2 on ARM64. Elsewhere (SSE2, SIMD128, one lane)
// fusedMultiplyAdd still gives the fused result, lane by lane through the C library, but slowly.
template <class P>
inline constexpr bool kFusedLanes =
#if defined(__AVX512F__)
    kLanes<P> == 8 ||
#endif
#if defined(__FMA__)
    kLanes<P> == 4 ||
#endif
#if defined(__aarch64__)
    kLanes<P> == 2 ||
#endif
    false;

// a * b + c in every lane, rounded once. Nothing else in the program fuses (it is built with
// -ffp-contract=off): only the operations written with this.
template <class P>
inline P fusedMultiplyAdd(const P& a, const P& b, const P& c) {
#if defined(__AVX512F__)
  if constexpr (kLanes<P> == 8) return (P)_mm512_fmadd_pd((__m512d)a, (__m512d)b, (__m512d)c);
#endif
#if defined(__FMA__)
  if constexpr (kLanes<P> == 4) return (P)_mm256_fmadd_pd((__m256d)a, (__m256d)b, (__m256d)c);
#endif
#if defined(__aarch64__)
  if constexpr (kLanes<P> == 2) return (P)vfmaq_f64((float64x2_t)c, (float64x2_t)a, (float64x2_t)b);
#endif
  P out;
  for (int l = 0; l < kLanes<P>; ++l) out[l] = std::fma(a[l], b[l], c[l]);
  return out;
}

// c - a * b in every lane, rounded once.
template <class P>
inline P fusedMultiplySubtractFrom(const P& c, const P& a, const P& b) {
#if defined(__AVX512F__)
  if constexpr (kLanes<P> == 8) return (P)_mm512_fnmadd_pd((__m512d)a, (__m512d)b, (__m512d)c);
#endif
#if defined(__FMA__)
  if constexpr (kLanes<P> == 4) return (P)_mm256_fnmadd_pd((__m256d)a, (__m256d)b, (__m256d)c);
#endif
#if defined(__aarch64__)
  if constexpr (kLanes<P> == 2) return (P)vfmsq_f64((float64x2_t)c, (float64x2_t)a, (float64x2_t)b);
#endif
  return fusedMultiplyAdd(-a, b, c);
}

// A set of lanes, as a comparison of packs of lanes gives it: all bits set in the lanes that
// belong. For 8 lanes with AVX-512 the processor's mask register, where comparisons write it.
template <class P>
struct LaneMaskType {
  using type = BitsPack<kLanes<P>>;
};
#if defined(__AVX512F__)
template <>
struct LaneMaskType<Pack<8>> {
  using type = __mmask8;
};
#endif
template <class P>
using LaneMask = typename LaneMaskType<P>::type;

// Every lane.
template <class P>
inline LaneMask<P> everyLane() {
  if constexpr (std::is_same_v<LaneMask<P>, BitsPack<kLanes<P>>>) {
    return LaneMask<P>{} - 1;
  } else {
    return static_cast<LaneMask<P>>(0xFF);
  }
}

// The lanes of within where a < b, and where a >= b (false for a NaN).
template <class P>
inline LaneMask<P> whereLess(LaneMask<P> within, const P& a, const P& b) {
#if defined(__AVX512F__)
  if constexpr (kLanes<P> == 8)
    return _mm512_mask_cmp_pd_mask(within, (__m512d)a, (__m512d)b, _CMP_LT_OQ);
#endif
  if constexpr (std::is_same_v<LaneMask<P>, BitsPack<kLanes<P>>>) return within & (a < b);
}
template <class P>
inline LaneMask<P> whereNotLess(LaneMask<P> within, const P& a, const P& b) {
#if defined(__AVX512F__)
  if constexpr (kLanes<P> == 8)
    return _mm512_mask_cmp_pd_mask(within, (__m512d)a, (__m512d)b, _CMP_GE_OQ);
#endif
  if constexpr (std::is_same_v<LaneMask<P>, BitsPack<kLanes<P>>>) return within & (a >= b);
}

// Whether the set holds every lane.
template <class P>
inline bool everyLaneIn(LaneMask<P> set) {
  if constexpr (std::is_same_v<LaneMask<P>, BitsPack<kLanes<P>>>) {
    return allLanes(set);
  } else {
    return set == 0xFF;
  }
}

// a where the lane is in set, b elsewhere.
template <class P>
inline P select(LaneMask<P> set, const P& a, const P& b) {
#if defined(__AVX512F__)
  if constexpr (kLanes<P> == 8) return (P)_mm512_mask_blend_pd(set, (__m512d)b, (__m512d)a);
#endif
  if constexpr (std::is_same_v<LaneMask<P>, BitsPack<kLanes<P>>>) return set ? a : b;
}

// |x| in every lane: the sign bit cleared.
template <class T>
inline T magnitude(const T& x) {
  if constexpr (kIsPack<T>) {
    typedef int64_t Bits __attribute__((vector_size(sizeof(T))));
    return (T)((Bits)x & 0x7FFFFFFFFFFFFFFF);
  } else {
    return std::fabs(x);
  }
}

// The sum of the magnitudes of *xs[Begin] to *xs[End - 1], added pairwise, so that few
// additions wait for one another.
template <size_t Begin, size_t End, class T, size_t N>
inline T magnitudeSum(const T* const (&xs)[N]) {
  if constexpr (End - Begin == 1) {
    return magnitude(*xs[Begin]);
  } else {
    constexpr size_t kMiddle = (Begin + End) / 2;
    return magnitudeSum<Begin, kMiddle>(xs) + magnitudeSum<kMiddle, End>(xs);
  }
}

// Whether every lane of every x is finite and at most bound in magnitude. Tested as one sum
// of the magnitudes, which is at most bound only if each of them is; an infinity or NaN makes
// the sum fail the test.
template <class T, class... Ts>
inline bool allWithin(double bound, const T& x, const Ts&... xs) {
  const T* const all[] = {&x, &xs...};
  const T sum = magnitudeSum<0, 1 + sizeof...(xs)>(all);
  if constexpr (kIsPack<T>) {
    return allLanes(sum <= bound);
  } else {
    return sum <= bound;
  }
}

FIGURES_ISA_END

// Whether this processor runs the batched kernel of the given width as the build compiles it:
// on x86-64 the kernel of 4 lanes takes AVX2 and FMA and that of 8 lanes AVX-512F (stepping/
// CMakeLists.txt); on other targets every width uses the target's base instructions.
inline bool processorRunsLanes(int lanes) {
#if defined(__x86_64__) || defined(__i386__)
  if (lanes == 4) return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  if (lanes == 8) return __builtin_cpu_supports("avx512f");
#endif
  return lanes == 1 || lanes == 2 || lanes == 4 || lanes == 8;
}

// The width to step with when none is asked for. On x86-64 the widest the processor runs,
// which measured fastest. Elsewhere 2: NEON's own width on ARM64 (no measurement on real
// hardware has chosen another there), and SIMD128's in WebAssembly, where under node and in
// Chromium the fourth-order models and the data path step 1.3 to 1.8 times as fast with two
// lanes as with one, and the built-in figure's derived kernel as fast.
inline int preferredLanes(int widest) {
#if defined(__x86_64__) || defined(__i386__)
  return widest;
#else
  return widest < 2 ? widest : 2;
#endif
}

// One turn of a spin loop: lets the processor's other hardware thread run, where it has one.
inline void spinPause() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}
