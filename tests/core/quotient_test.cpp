// Quotients from reciprocals (numerics/quotient.h) are the divider's bits: against the hardware
// division on a thousand million random pairs and on the known hard cases of division, and, in
// the table lookup's index, on both sides of every boundary of the table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "figure_fixture.h"
#include "numerics/sine_table.h"
#include "stepping/batch.h"
#include "tests/core/lane_probes.h"

namespace {

__extension__ typedef unsigned __int128 Wide;

// The widths whose kernels have a fused multiply-add, and so take quotients from reciprocals.
std::vector<int> fusedWidths() {
  std::vector<int> widths;
  for (int w : supportedWidths()) {
    double a[8] = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0},
           b[8] = {3.0, 3.0, 3.0, 3.0, 3.0, 3.0, 3.0, 3.0}, q[8];
    bool divided[8];
    if (laneProbe(w).quotients(a, b, q, divided, w)) widths.push_back(w);
  }
  return widths;
}

// Pairs at a time, from a fast generator: each a double of random sign, significand and
// exponent (from the exponent ranges given), a divisor positive unless asked otherwise.
class PairSource {
 public:
  explicit PairSource(uint64_t seed) : state_(seed) {}
  uint64_t next() {  // xorshift64*
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1DULL;
  }
  // A double with the given biased exponent range [lo, hi], random significand and sign.
  double number(int lo, int hi, bool anySign) {
    const uint64_t bits = next();
    const uint64_t exponent =
        static_cast<uint64_t>(lo) + (bits >> 11) % static_cast<uint64_t>(hi - lo + 1);
    uint64_t value = (exponent << 52) | (next() & 0x000FFFFFFFFFFFFFULL);
    if (anySign && (bits & 1)) value |= 0x8000000000000000ULL;
    double x;
    std::memcpy(&x, &value, sizeof x);
    return x;
  }

 private:
  uint64_t state_;
};

// Compares the width's quotients of a / b with the division, bit for bit, counting the wrong
// ones; adds up how many pairs took the divider, apart for those that the flag marks.
void checkQuotients(const LaneProbe& probe, const std::vector<double>& a,
                    const std::vector<double>& b, const std::vector<char>& marked, int64_t& wrong,
                    int64_t (&dividedOf)[2]) {
  std::vector<double> q(a.size());
  std::vector<char> divided(a.size());
  probe.quotients(a.data(), b.data(), q.data(), reinterpret_cast<bool*>(divided.data()),
                  static_cast<int64_t>(a.size()));
  for (size_t i = 0; i < a.size(); ++i) {
    const double expected = a[i] / b[i];
    if (!sameBits(q[i], expected)) {
      if (wrong < 5) {
        ADD_FAILURE() << std::hexfloat << a[i] << " / " << b[i] << " gave " << q[i] << ", not "
                      << expected;
      }
      ++wrong;
    }
    dividedOf[marked.empty() ? 0 : marked[i]] += divided[i] != 0;
  }
}

// A thousand million pairs natively; fewer under an emulator or the sanitizers, which run the
// same code many times slower.
int64_t pairsToCheck() {
#if defined(__SANITIZE_ADDRESS__)
  return 50'000'000;
#else
  return std::getenv("FIGURES_EMULATED") != nullptr ? 2'000'000 : 1'000'000'000;
#endif
}

TEST(ReciprocalQuotients, AreTheDividersOnAThousandMillionRandomPairs) {
  const std::vector<int> widths = fusedWidths();
  if (widths.empty()) GTEST_SKIP() << "no lane width of this build has a fused multiply-add";
  constexpr size_t kChunk = 1 << 20;
  std::vector<double> a(kChunk), b(kChunk);
  for (int w : widths) {
    SCOPED_TRACE(w);
    const LaneProbe probe = laneProbe(w);
    PairSource source(0x5EED + static_cast<uint64_t>(w));
    // The widest width takes the full count, the others a tenth of it.
    const int64_t total = w == widths.back() ? pairsToCheck() : pairsToCheck() / 10;
    int64_t wrong = 0, dividedOf[2] = {0, 0};
    std::vector<char> anywhere(kChunk);
    for (int64_t done = 0; done < total; done += kChunk) {
      // Nine pairs in ten within the exponents that our values take (numerators from 2^-60 to
      // 2^60, divisors from 2^-30 to 2^30); one in ten anywhere, subnormals and the largest
      // doubles included, and negative divisors: there the check must hand lanes to the divider.
      for (size_t i = 0; i < kChunk; ++i) {
        anywhere[i] = i % 10 == 9;
        a[i] =
            anywhere[i] ? source.number(0, 2046, true) : source.number(1023 - 60, 1023 + 60, true);
        b[i] =
            anywhere[i] ? source.number(0, 2046, true) : source.number(1023 - 30, 1023 + 30, false);
      }
      checkQuotients(probe, a, b, anywhere, wrong, dividedOf);
    }
    const int64_t pairs = (total + kChunk - 1) / kChunk * kChunk;
    const int64_t beyond = pairs / 10, inDomain = pairs - beyond;
    const int64_t inDomainDivided = dividedOf[0], beyondDivided = dividedOf[1];
    EXPECT_EQ(wrong, 0);
    // The check passes what it should: the divider is all but never needed in our domain.
    EXPECT_LE(inDomainDivided, inDomain / 1'000'000 + 1)
        << inDomainDivided << " of " << inDomain << " pairs took the divider";
    // Beyond it, where the quotient under- or overflows, the divider takes over.
    EXPECT_GT(beyondDivided, 0);
    std::cout << w << " lanes: " << inDomain + beyond << " pairs, the divider for "
              << inDomainDivided << " in our exponents and " << beyondDivided << " of " << beyond
              << " beyond\n";
  }
}

double fromBits(uint64_t bits) {
  double x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

TEST(ReciprocalQuotients, AreTheDividersOnTheHardCases) {
  const std::vector<int> widths = fusedWidths();
  if (widths.empty()) GTEST_SKIP() << "no lane width of this build has a fused multiply-add";
  std::vector<double> a, b;
  PairSource source(99);
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double tiny = std::numeric_limits<double>::denorm_min();
  const double smallest = std::numeric_limits<double>::min();
  const double largest = std::numeric_limits<double>::max();
  // Quotients next to a midpoint, as close as quotients come: with integers B (53 bits, odd) and
  // M (54 bits, odd), B M = A 2^53 -+ 1 makes a / b = (A 2^-52) / (B 2^-52) = M 2^-53 -+
  // 2^-53 / B, within 2^-105 of the midpoint M 2^-53 between two doubles, on either side.
  for (int i = 0; i < 100000; ++i) {
    const uint64_t B = (uint64_t{1} << 52) | (source.next() & ((uint64_t{1} << 51) - 1)) | 1;
    uint64_t inverse = B;  // B's inverse modulo 2^64, by Newton's iteration
    for (int k = 0; k < 6; ++k) inverse *= 2 - B * inverse;
    const uint64_t mask = (uint64_t{1} << 53) - 1;
    for (const int side : {-1, 1}) {
      // B M = -side (mod 2^53): M = -side B^-1 (mod 2^53), with its 54th bit set.
      const uint64_t M = (((side > 0 ? -inverse : inverse) & mask) | (uint64_t{1} << 53));
      const Wide product = static_cast<Wide>(B) * M;
      const Wide A2 = side > 0 ? product + 1 : product - 1;
      if ((A2 & mask) != 0 || (A2 >> 53) >= (uint64_t{1} << 53)) continue;
      const int scale = static_cast<int>(source.next() % 41) - 20;
      a.push_back(std::ldexp(static_cast<double>(static_cast<uint64_t>(A2 >> 53)), scale - 52));
      b.push_back(std::ldexp(static_cast<double>(B), -52));
    }
  }
  ASSERT_GT(a.size(), 1000u) << "too few midpoint cases were made";
  // Divisors and quotients near powers of two, and divisors with every significand bit set.
  for (int e = -40; e <= 40; e += 3) {
    const double power = std::ldexp(1.0, e);
    for (int d = -3; d <= 3; ++d) {
      double divisor = power;
      for (int k = 0; k < std::abs(d); ++k) divisor = std::nextafter(divisor, d < 0 ? 0.0 : inf);
      for (int j = 0; j < 40; ++j) {
        const double x = source.number(1023 - 30, 1023 + 30, true);
        a.insert(a.end(),
                 {x, divisor * std::ldexp(1.0, j - 20), std::nextafter(divisor, inf) * 3.0});
        b.insert(b.end(), {divisor, divisor, divisor});
      }
    }
    const double allOnes = std::nextafter(2.0 * power, 0.0);
    for (int j = 0; j < 40; ++j) {
      a.insert(a.end(), {source.number(1023 - 30, 1023 + 30, true), allOnes, 1.0});
      b.insert(b.end(), {allOnes, allOnes, allOnes});
    }
  }
  // Zeros of both signs, subnormals, the extremes, infinities, NaN and negative divisors.
  const double specials[] = {0.0,
                             -0.0,
                             tiny,
                             -tiny,
                             smallest,
                             3.0 * tiny,
                             largest,
                             -largest,
                             inf,
                             -inf,
                             nan,
                             1.0,
                             -1.0,
                             1e-300,
                             1e300,
                             0.1,
                             fromBits(0x000FFFFFFFFFFFFFULL),
                             fromBits(0x7FEFFFFFFFFFFFFFULL)};
  for (double x : specials) {
    for (double y : specials) {
      a.push_back(x);
      b.push_back(y);
    }
  }
  while (a.size() % 8 != 0) {
    a.push_back(1.0);
    b.push_back(7.0);
  }
  for (int w : widths) {
    SCOPED_TRACE(w);
    int64_t wrong = 0, dividedOf[2] = {0, 0};
    checkQuotients(laneProbe(w), a, b, {}, wrong, dividedOf);
    EXPECT_EQ(wrong, 0) << "of " << a.size();
  }
}

// The check refuses what it must. From reciprocals one and two units in the last place off
// (whose quotients the correction still gets right) and far off (2^-20 of it, where it cannot),
// every lane that the check calls exact holds the division's bits and the wrong ones are
// refused; a quotient one gap off, either way, is never called exact, the right one nearly
// always is. Over divisors and numerators of many exponents.
TEST(ReciprocalQuotients, TheCheckRefusesEveryWrongQuotient) {
  const std::vector<int> widths = fusedWidths();
  if (widths.empty()) GTEST_SKIP() << "no lane width of this build has a fused multiply-add";
  constexpr size_t kCount = 1 << 18;
  PairSource source(0xC0FFEE);
  std::vector<double> a(kCount), b(kCount), y(kCount), q(kCount);
  std::vector<char> exact(kCount);
  bool* shown = reinterpret_cast<bool*>(exact.data());
  for (int w : widths) {
    SCOPED_TRACE(w);
    const LaneProbe probe = laneProbe(w);
    int64_t wrongPassed = 0, wrongRefused = 0, rightRefused = 0, offPassed = 0;
    for (const int ulps : {-2, -1, 1, 2, -(1 << 30), 1 << 30}) {
      for (size_t i = 0; i < kCount; ++i) {
        a[i] = source.number(1023 - 100, 1023 + 100, true);
        b[i] = source.number(1023 - 100, 1023 + 100, false);
        y[i] = 1.0 / b[i];
        if (std::abs(ulps) > 2) y[i] = y[i] * (1.0 + (ulps > 0 ? 0x1p-20 : -0x1p-20));
        for (int k = 0; k < std::abs(ulps) && k < 2; ++k) y[i] = std::nextafter(y[i], ulps * 2.0);
      }
      ASSERT_TRUE(probe.quotientsFrom(a.data(), b.data(), y.data(), q.data(), shown, kCount));
      for (size_t i = 0; i < kCount; ++i) {
        const bool right = sameBits(q[i], a[i] / b[i]);
        if (!right && exact[i] && wrongPassed++ < 5) {
          ADD_FAILURE() << std::hexfloat << a[i] << " / " << b[i] << " from " << y[i] << " gave "
                        << q[i] << ", called exact";
        }
        wrongRefused += !right && !exact[i];
      }
    }
    for (const int side : {-1, 0, 1}) {
      for (size_t i = 0; i < kCount; ++i) {
        a[i] = source.number(1023 - 300, 1023 + 300, true);
        b[i] = source.number(1023 - 300, 1023 + 300, false);
        q[i] = side == 0 ? a[i] / b[i] : std::nextafter(a[i] / b[i], side * INFINITY);
      }
      ASSERT_TRUE(probe.checkQuotients(a.data(), b.data(), q.data(), shown, kCount));
      for (size_t i = 0; i < kCount; ++i) {
        if (side != 0 && exact[i] && offPassed++ < 5) {
          ADD_FAILURE() << std::hexfloat << a[i] << " / " << b[i] << ": " << q[i]
                        << ", one gap off, called exact";
        }
        rightRefused += side == 0 && !exact[i];
      }
    }
    EXPECT_EQ(wrongPassed, 0);
    EXPECT_EQ(offPassed, 0);
    EXPECT_GT(wrongRefused, 0) << "no reciprocal gave a wrong quotient to refuse";
    EXPECT_LE(rightRefused, static_cast<int64_t>(kCount) / 1000) << "of " << kCount;
  }
}

// The lookups' index, the truncation of r / step: on both sides of every boundary r = n step of
// the table (three doubles each way), for angles of both signs, every width reads the entry that
// the scalar lookup, which divides, reads.
TEST(TableIndex, IsTheDividersOnBothSidesOfEveryBoundary) {
  buildSineTable(kSineTableSize);
  for (int w : supportedWidths()) {
    SCOPED_TRACE(w);
    const LaneProbe probe = laneProbe(w);
    std::vector<double> angles, sines(w), cosines(w);
    int64_t wrong = 0, checked = 0;
    const auto flush = [&] {
      for (size_t i = 0; i < angles.size(); i += static_cast<size_t>(w)) {
        probe.tableSinCos(&angles[i], sines.data(), cosines.data());
        for (int l = 0; l < w; ++l) {
          const double x = angles[i + static_cast<size_t>(l)];
          const bool same = sameBits(sines[l], tableSin(x)) && sameBits(cosines[l], tableCos(x));
          if (!same && wrong < 5) ADD_FAILURE() << std::hexfloat << "angle " << x;
          wrong += !same;
          ++checked;
        }
      }
      angles.clear();
    };
    // Every boundary natively; every 97th under an emulator, many times slower.
    const int32_t stride = std::getenv("FIGURES_EMULATED") != nullptr ? 97 : 1;
    for (int32_t n = 0; n < kSineTableSize; n += stride) {
      const double boundary = n * sineTable.step;
      double below = boundary, above = boundary;
      angles.push_back(boundary);
      angles.push_back(-boundary);
      for (int k = 0; k < 3; ++k) {
        below = std::nextafter(below, -1.0);
        above = std::nextafter(above, 7.0);
        angles.insert(angles.end(), {below, above, -below, -above});
      }
      if (angles.size() >= 4096 * static_cast<size_t>(w)) {
        while (angles.size() % static_cast<size_t>(w) != 0) angles.push_back(0.5);
        flush();
      }
    }
    while (angles.size() % static_cast<size_t>(w) != 0) angles.push_back(0.5);
    flush();
    EXPECT_EQ(wrong, 0) << "of " << checked;
    EXPECT_GE(checked, 14 * (kSineTableSize / stride));
  }
}

}  // namespace
