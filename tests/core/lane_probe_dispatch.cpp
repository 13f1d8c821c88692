#include "tests/core/lane_probes.h"

#define FIGURES_PROBES_OF(NAME)                                                      \
  namespace NAME {                                                                   \
  bool laneQuotients(const double* a, const double* b, double* q, bool* usedDivider, \
                     int64_t count);                                                 \
  void laneTableSinCos(const double* angles, double* sines, double* cosines);        \
  }
FIGURES_PROBES_OF(isa_probes1)
FIGURES_PROBES_OF(isa_probes2)
FIGURES_PROBES_OF(isa_probes4)
FIGURES_PROBES_OF(isa_probes8)
#undef FIGURES_PROBES_OF

LaneProbe laneProbe(int lanes) {
  switch (lanes) {
    case 2:
      return {2, isa_probes2::laneQuotients, isa_probes2::laneTableSinCos};
    case 4:
      return {4, isa_probes4::laneQuotients, isa_probes4::laneTableSinCos};
    case 8:
      return {8, isa_probes8::laneQuotients, isa_probes8::laneTableSinCos};
    default:
      return {1, isa_probes1::laneQuotients, isa_probes1::laneTableSinCos};
  }
}
