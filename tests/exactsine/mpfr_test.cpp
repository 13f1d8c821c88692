// The correctly rounded sine against MPFR's, which rounds correctly by construction: every
// entry of the table, and each of the program's two paths on doubles all over [0, 8].
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <random>
#include <vector>

#include "numerics/exact_sine.h"
#include "numerics/sine_table.h"

namespace {

// sin(x) rounded to the nearest double by MPFR.
double mpfrSin(double x) {
  static struct Numbers {
    mpfr_t x, y;
    Numbers() {
      mpfr_init2(x, 53);
      mpfr_init2(y, 53);
    }
  } n;
  mpfr_set_d(n.x, x, MPFR_RNDN);  // exact: 53 bits
  mpfr_sin(n.y, n.x, MPFR_RNDN);
  return mpfr_get_d(n.y, MPFR_RNDN);  // exact: 53 bits
}

// Every entry of a table of count entries, the fill's step as the program forms it, is MPFR's.
void expectEveryEntryMpfrs(int32_t count) {
  SCOPED_TRACE(count);
  const double step = 6.283185307179586 / static_cast<double>(count - 1);
  std::vector<double> table(static_cast<size_t>(count));
  fillCorrectlyRoundedSines(table.data(), count, step);
  int wrong = 0;
  for (int32_t i = 0; i < count; ++i) {
    const double expected = mpfrSin(i * step);
    if (table[i] != expected || std::signbit(table[i]) != std::signbit(expected)) {
      if (++wrong <= 10) ADD_FAILURE() << "entry " << i << ": " << table[i] << " for " << expected;
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST(ExactSineAgainstMpfr, EveryEntryOfTheTable) {
  expectEveryEntryMpfrs(kSineTableSize);
}

// Tables of other sizes, whose steps are larger.
TEST(ExactSineAgainstMpfr, EveryEntryOfTablesOfOtherSizes) {
  for (const int32_t count : {2, 3, 1001, 10001, 100001}) expectEveryEntryMpfrs(count);
}

// Doubles of every part of [0, 8], the neighbours of multiples of pi/2 (where the sine or
// cosine is smallest) and the largest.
std::vector<double> testPoints() {
  std::vector<double> points = {8.0, std::nextafter(8.0, 0.0), 1e-300, 6.3e-6};
  for (double m : {1.5707963267948966, 3.141592653589793, 4.71238898038469, 6.283185307179586}) {
    double x = m;
    for (int i = 0; i < 20; ++i) x = std::nextafter(x, 0.0);
    for (int i = 0; i < 40; ++i, x = std::nextafter(x, 8.0)) points.push_back(x);
  }
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> uniform(0.0, 8.0), exponent(-40.0, 3.0);
  for (int i = 0; i < 20000; ++i) {
    points.push_back(uniform(rng));
    points.push_back(std::exp2(exponent(rng)));
  }
  return points;
}

TEST(ExactSineAgainstMpfr, BothPathsOnDoublesAllOverTheRange) {
  for (double x : testPoints()) {
    SCOPED_TRACE(testing::Message() << std::hexfloat << x);
    const double expected = mpfrSin(x);
    ASSERT_EQ(correctlyRoundedSin(x), expected);
    ASSERT_EQ(sinBy256BitIntegers(x), expected);
  }
}

}  // namespace
