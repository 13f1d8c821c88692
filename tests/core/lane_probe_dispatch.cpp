/*
 * Declares the five probe functions once in each lane width's own namespace, then hands a test the
 * LaneProbe of a requested width. Each probe is built from the lane count and that namespace's
 * functions, in the struct's field order: quotients, table sine and cosine, portable sine and
 * cosine, quotients from given reciprocals, and the check.
 */
#include "tests/core/lane_probes.h"

// These declarations must match the definitions in each namespace's compilation exactly, or the
// names taken below will not resolve at link time.
#define FIGURES_PROBES_OF(NAME)                                                           \
  namespace NAME {                                                                        \
  bool laneQuotients(const double* a, const double* b, double* q, bool* usedDivider,      \
                     int64_t count);                                                      \
  void laneTableSinCos(const double* angles, double* sines, double* cosines);             \
  void lanePortableSinCos(const double* angles, double* sines, double* cosines);          \
  bool laneQuotientsFrom(const double* a, const double* b, const double* y, double* q,    \
                         bool* exact, int64_t count);                                     \
  bool laneCheckQuotients(const double* a, const double* b, const double* q, bool* exact, \
                          int64_t count);                                                 \
  }
FIGURES_PROBES_OF(isa_probes1)
FIGURES_PROBES_OF(isa_probes2)
FIGURES_PROBES_OF(isa_probes4)
FIGURES_PROBES_OF(isa_probes8)
#undef FIGURES_PROBES_OF

#define FIGURES_PROBE(NAME, LANES)                                               \
  LaneProbe {                                                                    \
    LANES, NAME::laneQuotients, NAME::laneTableSinCos, NAME::lanePortableSinCos, \
        NAME::laneQuotientsFrom, NAME::laneCheckQuotients                        \
  }

LaneProbe laneProbe(int lanes) {
  switch (lanes) {
    case 2:
      return FIGURES_PROBE(isa_probes2, 2);
    case 4:
      return FIGURES_PROBE(isa_probes4, 4);
    case 8:
      return FIGURES_PROBE(isa_probes8, 8);
    // Any width other than 2, 4 or 8, including 0 or a negative one, gets the one-lane probe; for
    // example, laneProbe(3) reports lanes 1.
    default:
      return FIGURES_PROBE(isa_probes1, 1);
  }
}
