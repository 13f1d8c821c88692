// The probes of one lane width; the build compiles this file once per width, with FIGURES_LANES
// the width and FIGURES_ISA the namespace of that compilation (stepping/CMakeLists.txt).
#include <cstdint>
#include <type_traits>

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

void laneTableSinCos(const double* angles, double* sines, double* cosines) {
  Lanes x;
  for (int l = 0; l < kWidth; ++l) setLane(x, l, angles[l]);
  const Lanes s = tableSin(x), c = tableCos(x);
  for (int l = 0; l < kWidth; ++l) {
    sines[l] = laneOf(s, l);
    cosines[l] = laneOf(c, l);
  }
}

FIGURES_ISA_END
