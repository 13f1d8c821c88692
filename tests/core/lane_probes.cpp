// The probes of one lane width; the build compiles this file once per width, with FIGURES_LANES
// the width and FIGURES_ISA the namespace of that compilation (stepping/CMakeLists.txt).
#include <cstdint>
#include <type_traits>

#include "numerics/portable_sine.h"
#include "numerics/quotient.h"
#include "numerics/sine_table.h"

#ifndef FIGURES_ISA
#error "compiled only as one of the instruction-set probes"
#endif

FIGURES_ISA_BEGIN

namespace {

using Lanes = std::conditional_t<FIGURES_LANES == 1, double, Pack<FIGURES_LANES>>;
constexpr int kWidth = kLanes<Lanes>;

}  // namespace

bool laneQuotients(const double* a, const double* b, double* q, bool* usedDivider, int64_t count) {
  if constexpr (kFusedLanes<Lanes>) {
    for (int64_t i = 0; i < count; i += kWidth) {
      Lanes x, divisor, reciprocal;
      for (int l = 0; l < kWidth; ++l) {
        setLane(x, l, a[i + l]);
        setLane(divisor, l, b[i + l]);
        setLane(reciprocal, l, 1.0 / b[i + l]);
      }
      LaneMask<Lanes> divided;
      const Lanes result = checkedQuotient(x, divisor, reciprocal, divided);
      const Lanes dividedLanes = select<Lanes>(divided, broadcast<Lanes>(1.0), Lanes{});
      for (int l = 0; l < kWidth; ++l) {
        q[i + l] = laneOf(result, l);
        usedDivider[i + l] = laneOf(dividedLanes, l) != 0.0;
      }
    }
    return true;
  } else {
    (void)a, (void)b, (void)q, (void)usedDivider, (void)count;
    return false;
  }
}

namespace {

// Packs count values lanes at a time: a, b and a third (a reciprocal or a quotient) into lanes,
// and back, with whether each lane was shown exact.
template <typename Compute>
void eachBatch(const double* a, const double* b, const double* third, double* q, bool* exact,
               int64_t count, Compute&& compute) {
  for (int64_t i = 0; i < count; i += kWidth) {
    Lanes x, divisor, given;
    for (int l = 0; l < kWidth; ++l) {
      setLane(x, l, a[i + l]);
      setLane(divisor, l, b[i + l]);
      setLane(given, l, third[i + l]);
    }
    LaneMask<Lanes> shown = everyLane<Lanes>();
    const Lanes result = compute(x, divisor, given, shown);
    const Lanes shownLanes = select<Lanes>(shown, broadcast<Lanes>(1.0), Lanes{});
    for (int l = 0; l < kWidth; ++l) {
      if (q != nullptr) q[i + l] = laneOf(result, l);
      exact[i + l] = laneOf(shownLanes, l) != 0.0;
    }
  }
}

}  // namespace

namespace {

// The two probes of quotients over lane type L: only where L has a fused multiply-add (in a
// template, so that the other widths compile nothing of them).
template <class L>
bool quotientsOf(const double* a, const double* b, const double* given, double* q, bool* exact,
                 int64_t count, bool check) {
  if constexpr (kFusedLanes<L>) {
    eachBatch(a, b, given, q, exact, count, [check](L x, L d, L third, LaneMask<L>& e) {
      if (check) {
        keepExactQuotients(x, d, third, e);
        return third;
      }
      return reciprocalQuotient(x, d, third, e);
    });
    return true;
  } else {
    (void)a, (void)b, (void)given, (void)q, (void)exact, (void)count, (void)check;
    return false;
  }
}

}  // namespace

bool laneQuotientsFrom(const double* a, const double* b, const double* y, double* q, bool* exact,
                       int64_t count) {
  return quotientsOf<Lanes>(a, b, y, q, exact, count, false);
}

bool laneCheckQuotients(const double* a, const double* b, const double* q, bool* exact,
                        int64_t count) {
  return quotientsOf<Lanes>(a, b, q, nullptr, exact, count, true);
}

void laneTableSinCos(const double* angles, double* sines, double* cosines) {
  Lanes x;
  for (int l = 0; l < kWidth; ++l) setLane(x, l, angles[l]);
  const Lanes s = tableSin(x), c = tableCos(x);
  for (int l = 0; l < kWidth; ++l) {
    sines[l] = laneOf(s, l);
    cosines[l] = laneOf(c, l);
  }
}

void lanePortableSinCos(const double* angles, double* sines, double* cosines) {
  Lanes x, s, c;
  for (int l = 0; l < kWidth; ++l) setLane(x, l, angles[l]);
  lanesSinCos(x, s, c);
  for (int l = 0; l < kWidth; ++l) {
    sines[l] = laneOf(s, l);
    cosines[l] = laneOf(c, l);
  }
}

FIGURES_ISA_END
