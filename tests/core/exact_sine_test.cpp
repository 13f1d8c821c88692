// The correctly rounded sine: the table that it fills and its two paths agree, and entries
// where the C library's sine is not correctly rounded come out right. (All entries against an
// independent multiple-precision sine: tests/exactsine.)
#include "numerics/exact_sine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "numerics/sine_table.h"

namespace {

constexpr double kStep = 6.283185307179586 / 999999.0;

const std::vector<double>& exactTable() {
  static const std::vector<double> table = [] {
    std::vector<double> t(kSineTableSize);
    fillCorrectlyRoundedSines(t.data(), kSineTableSize, kStep);
    return t;
  }();
  return table;
}

// Found with MPFR: entries that glibc's sine rounds the wrong way (1,373 of the million do).
TEST(ExactSine, EntriesThatTheCLibraryRoundsWronglyAreCorrectlyRounded) {
  struct Entry {
    int index;
    double sine;
  };
  const Entry entries[] = {
      {6650, 0x1.56304705c7045p-5},    {48612, 0x1.33edb19c66b85p-2},
      {142336, 0x1.8f4025969a387p-1},  {418787, 0x1.f423595fb0bddp-2},
      {464630, 0x1.c365948a29073p-3},  {526278, -0x1.509de353f4001p-3},
      {559015, -0x1.7310331ed929dp-2}, {698482, -0x1.e56914d5cce29p-1},
      {932071, -0x1.a7e63b86b760fp-2}, {978474, -0x1.1423ba51d2a69p-3},
  };
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.index);
    EXPECT_EQ(exactTable()[e.index], e.sine);
    EXPECT_EQ(correctlyRoundedSin(e.index * kStep), e.sine);
    EXPECT_EQ(sinBy256BitIntegers(e.index * kStep), e.sine);
  }
}

TEST(ExactSine, TheEndsOfTheTable) {
  EXPECT_EQ(exactTable()[0], 0.0);
  EXPECT_FALSE(std::signbit(exactTable()[0]));
  // sin of the double nearest 2 pi: minus the distance of that double from 2 pi.
  EXPECT_EQ(exactTable()[999999], -0x1.1a62633145c07p-52);
  EXPECT_EQ(exactTable()[499999], 0x1.a5a868db439ep-19);
}

// The fast fill, the double-double path and the 256-bit path give the same bits; the fill's
// runs are checked at their edges and inside.
TEST(ExactSine, EveryPathGivesTheSameBits) {
  for (int i = 0; i < kSineTableSize; i += 61) {
    SCOPED_TRACE(i);
    const double x = i * kStep;
    ASSERT_EQ(exactTable()[i], correctlyRoundedSin(x));
    ASSERT_EQ(exactTable()[i], sinBy256BitIntegers(x));
  }
}

}  // namespace
