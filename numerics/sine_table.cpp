/*
 * Builds the process's one sine table and answers angles beyond the fast lookup's range. The build
 * flag FIGURES_EXACT_SINE picks the fill: correctly rounded sines, or the C library's. A rebuild
 * fills a fresh array before the old one is freed.
 */
#include "numerics/sine_table.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "numerics/exact_sine.h"

SineTable sineTable;

void buildSineTable(int32_t count) {
  // An existing table of the same size is kept as it is.
  if (sineTable.entries != nullptr && sineTable.count == count) return;
  // count - 1 steps span one turn, so entry count - 1 sits at 2 pi; with 1000000 entries the step
  // is about 6.28e-6.
  const double step = 6.283185307179586 / static_cast<double>(count - 1);
  double* entries = new (std::nothrow) double[static_cast<size_t>(count)];
  if (entries == nullptr) {
    std::fprintf(stderr, "figures: cannot allocate the sine table (%lld bytes)\n",
                 static_cast<long long>(count) * static_cast<long long>(sizeof(double)));
    std::exit(1);
  }
#if FIGURES_EXACT_SINE
  fillCorrectlyRoundedSines(entries, count, step);
#else
  fillLibrarySines(entries, count, step);
#endif
  // The old array is freed only after the new one is complete. On the first build it is nullptr,
  // and delete[] does nothing.
  delete[] sineTable.entries;
  sineTable.entries = entries;
  sineTable.step = step;
  sineTable.stepReciprocal = 1.0 / step;
  sineTable.count = count;
}

const char* sineTableKind() {
  return FIGURES_EXACT_SINE ? "exact" : "library";
}

void fillLibrarySines(double* entries, int32_t count, double step) {
  for (int32_t i = 0; i < count; ++i) entries[i] = std::sin(static_cast<double>(i) * step);
}

double tableSinOutOfRange(double x) {
  if (!std::isfinite(x)) return std::numeric_limits<double>::quiet_NaN();
  // fmod is exact: the remainder lies strictly inside one turn and takes the fast path.
  return tableSin(std::fmod(x, 6.283185307179586));
}
