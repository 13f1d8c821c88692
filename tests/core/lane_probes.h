// The lanes' own quotients and table lookups, for the tests: compiled from lane_probes.cpp once
// per lane width with that width's instruction set, as the kernels are.
#pragma once

#include <cstdint>

struct LaneProbe {
  int lanes;
  // q = RN(a / b) for count values (a multiple of lanes) from y = RN(1 / b) and a fused
  // multiply-add, as this width's kernel takes them, with usedDivider[i] saying whether value
  // i's lane was not shown exact and took the division. False, and nothing written, where this
  // width has no fused multiply-add.
  bool (*quotients)(const double* a, const double* b, double* q, bool* usedDivider, int64_t count);
  // The table's sine and cosine of lanes angles, one per lane, as the evaluations look them up.
  void (*tableSinCos)(const double* angles, double* sines, double* cosines);
  // The portable sine and cosine, as the evaluations of the fourth-order scheme take them.
  void (*portableSinCos)(const double* angles, double* sines, double* cosines);
  // Where the width has a fused multiply-add (else false, nothing written): the quotient q1
  // from the reciprocals y given (right or not), before the check, and whether the check calls
  // each lane exact.
  bool (*quotientsFrom)(const double* a, const double* b, const double* y, double* q, bool* exact,
                        int64_t count);
  // The check alone, on the quotients q given: whether it calls each lane exact.
  bool (*checkQuotients)(const double* a, const double* b, const double* q, bool* exact,
                         int64_t count);
};

// The probe of a width: 1, 2, 4 or 8.
LaneProbe laneProbe(int lanes);
