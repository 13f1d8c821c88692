// Scalar types of the lane-generic core: double for one figure, or a pack of W doubles that
// holds W figures, one per SIMD lane. Every arithmetic operation on a pack is the scalar IEEE
// operation applied to each lane, so each lane computes exactly what the scalar code does.
#pragma once

#include <cstdint>
#include <type_traits>

#include "numerics/isa.h"

template <int W>
struct PackType {
  typedef double type __attribute__((vector_size(W * sizeof(double))));
};

template <int W>
struct IndexPackType {
  typedef int32_t type __attribute__((vector_size(W * sizeof(int32_t))));
};

template <int W>
struct BitsPackType {
  typedef int64_t type __attribute__((vector_size(W * sizeof(int64_t))));
  typedef uint64_t unsignedType __attribute__((vector_size(W * sizeof(uint64_t))));
};

// W doubles in one SIMD register (GCC vector extension): 2 for SSE2, 4 for AVX2, 8 for AVX-512.
template <int W>
using Pack = typename PackType<W>::type;

// The bits of W doubles as 64-bit integers, signed or not: what a comparison of packs gives.
template <int W>
using BitsPack = typename BitsPackType<W>::type;
template <int W>
using UnsignedPack = typename BitsPackType<W>::unsignedType;

// W 32-bit integers, the table indices of a pack's lanes.
template <int W>
using IndexPack = typename IndexPackType<W>::type;

// Figures that one value of T holds.
template <class T>
inline constexpr int kLanes = 1;
template <>
inline constexpr int kLanes<Pack<2>> = 2;
template <>
inline constexpr int kLanes<Pack<4>> = 4;
template <>
inline constexpr int kLanes<Pack<8>> = 8;

template <class T>
inline constexpr bool kIsPack = kLanes<T> > 1;

FIGURES_ISA_BEGIN

// The constant c in every lane; a pack cannot be initialised from a double directly.
template <class T>
inline T broadcast(double c) {
  if constexpr (kIsPack<T>) {
    T v;
    for (int l = 0; l < kLanes<T>; ++l) v[l] = c;
    return v;
  } else {
    return T(c);
  }
}

// The lanes where a < b, and x in those lanes with +0 in the others: a choice by the state that
// every lane makes for itself.
inline bool lanesLess(double a, double b) {
  return a < b;
}
inline double lanesWhere(bool set, double x) {
  return set ? x : 0.0;
}
template <class P>
requires kIsPack<P>
inline auto lanesLess(const P& a, const P& b) {
  return a < b;
}
template <class M, class P>
requires kIsPack<P>
inline P lanesWhere(const M& set, const P& x) {
  return set ? x : P{};
}

// Lane l of v, and v with lane l set to x; a double has the one lane 0.
template <class T>
inline double laneOf(const T& v, int l) {
  if constexpr (kIsPack<T>) {
    return v[l];
  } else {
    (void)l;
    return v;
  }
}

template <class T>
inline void setLane(T& v, int l, double x) {
  if constexpr (kIsPack<T>) {
    v[l] = x;
  } else {
    (void)l;
    v = x;
  }
}

FIGURES_ISA_END
