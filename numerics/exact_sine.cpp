#include "numerics/exact_sine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "numerics/lanes.h"
#include "numerics/portable_sine.h"

namespace {

//---- double-double arithmetic: a value as the unevaluated sum hi + lo of two doubles ----
// Over double or a pack of lanes, each lane doing what a double does.

template <class T>
struct DDT {
  T hi, lo;
};
using DD = DDT<double>;

// a + b exactly, for any a and b.
template <class T>
inline DDT<T> twoSum(T a, T b) {
  const T s = a + b;
  const T bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

// a + b exactly, for |a| >= |b| (or a = 0).
inline DD fastTwoSum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

// a as the sum of two halves of 26 significant bits each, whose products are exact.
template <class T>
inline DDT<T> split(T a) {
  const T c = 134217729.0 * a;  // 2^27 + 1
  const T hi = c - (c - a);
  return {hi, a - hi};
}

// a * b exactly, given a and b with their splits.
template <class A, class B>
inline auto twoProduct(A a, DDT<A> as, B b, DDT<B> bs) {
  using P = decltype(a * b);
  const P p = a * b;
  return DDT<P>{p, ((as.hi * bs.hi - p) + as.hi * bs.lo + as.lo * bs.hi) + as.lo * bs.lo};
}

inline DD twoProduct(double a, double b) {
  return twoProduct(a, split(a), b, split(b));
}

inline DD add(DD a, DD b) {
  const DD s = twoSum(a.hi, b.hi);
  const DD t = twoSum(a.lo, b.lo);
  const DD u = fastTwoSum(s.hi, s.lo + t.hi);
  return fastTwoSum(u.hi, u.lo + t.lo);
}

inline DD multiply(DD a, DD b) {
  const DD p = twoProduct(a.hi, b.hi);
  return fastTwoSum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

inline DD negate(DD a) {
  return {-a.hi, -a.lo};
}

//---- sine and cosine in double-double, to about 2^-100 ----

// 1/n! as double-doubles, n = 0 to 29 (the second part rounds what the first leaves).
constexpr DD kInverseFactorial[30] = {
    {0x1p+0, 0.0},
    {0x1p+0, 0.0},
    {0x1p-1, 0.0},
    {0x1.5555555555555p-3, 0x1.5555555555555p-57},
    {0x1.5555555555555p-5, 0x1.5555555555555p-59},
    {0x1.1111111111111p-7, 0x1.1111111111111p-63},
    {0x1.6c16c16c16c17p-10, -0x1.f49f49f49f49fp-65},
    {0x1.a01a01a01a01ap-13, 0x1.a01a01a01a01ap-73},
    {0x1.a01a01a01a01ap-16, 0x1.a01a01a01a01ap-76},
    {0x1.71de3a556c734p-19, -0x1.c154f8ddc6c00p-73},
    {0x1.27e4fb7789f5cp-22, 0x1.cbbc05b4fa99ap-76},
    {0x1.ae64567f544e4p-26, -0x1.c062e06d1f209p-80},
    {0x1.1eed8eff8d898p-29, -0x1.2aec959e14c06p-83},
    {0x1.6124613a86d09p-33, 0x1.f28e0cc748ebep-87},
    {0x1.93974a8c07c9dp-37, 0x1.05d6f8a2efd1fp-92},
    {0x1.ae7f3e733b81fp-41, 0x1.1d8656b0ee8cbp-97},
    {0x1.ae7f3e733b81fp-45, 0x1.1d8656b0ee8cbp-101},
    {0x1.952c77030ad4ap-49, 0x1.ac981465ddc6cp-103},
    {0x1.6827863b97d97p-53, 0x1.eec01221a8b0bp-107},
    {0x1.2f49b46814157p-57, 0x1.2650f61dbdcb4p-112},
    {0x1.e542ba4020225p-62, 0x1.ea72b4afe3c2fp-120},
    {0x1.71b8ef6dcf572p-66, -0x1.d043ae40c4647p-120},
    {0x1.0ce396db7f853p-70, -0x1.aebcdbd20331cp-124},
    {0x1.761b41316381ap-75, -0x1.3423c7d91404fp-130},
    {0x1.f2cf01972f578p-80, -0x1.9ada5fcc1ab14p-135},
    {0x1.3f3ccdd165fa9p-84, -0x1.58ddadf344487p-139},
    {0x1.88e85fc6a4e5ap-89, -0x1.71c37ebd16540p-143},
    {0x1.d1ab1c2dccea3p-94, 0x1.054d0c78aea14p-149},
    {0x1.0a18a2635085dp-98, 0x1.b9e2e28e1aa54p-153},
    {0x1.259f98b4358adp-103, 0x1.eaf8c39dd9bc5p-157},
};

// pi/2 as P1 + P2 + P3 (numerics/portable_sine.h).
using portable_sine::kHalfPi1;
using portable_sine::kHalfPi2;
using portable_sine::kHalfPi3;

// sum over n of (-1)^n z^n / (first + 2n)!, n = 0 to 14, for 0 <= z <= 0.62: the terms beyond
// n = 8 are below 2^-55 of the sum and taken in double, the others in double-double.
DD alternatingSeries(DD z, int first) {
  double tail = 0.0;
  for (int n = 14; n >= 9; --n) {
    const double c = kInverseFactorial[first + 2 * n].hi;
    tail = (n % 2 ? -c : c) + z.hi * tail;
  }
  DD sum = {tail, 0.0};
  for (int n = 8; n >= 0; --n) {
    const DD c = kInverseFactorial[first + 2 * n];
    sum = add(n % 2 ? negate(c) : c, multiply(z, sum));
  }
  return sum;
}

// sin x and cos x for 0 <= x <= 8, each within 2^-100 (absolute).
void sinCos(double x, DD& sine, DD& cosine) {
  // r = x - k pi/2 with k the nearest whole number, |r| <= pi/4 (and a little): x - k P1 is
  // exact (the two are within a factor of 2), the rest is carried in double-double.
  const int k = static_cast<int>(x * 0x1.45f306dc9c883p-1 + 0.5);  // x * 2/pi
  const DD t = twoSum(x - k * kHalfPi1, -(k * kHalfPi2));
  const DD r = add(t, {-(k * kHalfPi3), 0.0});
  const DD z = multiply(r, r);
  const DD s = multiply(r, alternatingSeries(z, 1));
  const DD c = alternatingSeries(z, 0);
  switch (k % 4) {
    case 0:
      sine = s, cosine = c;
      break;
    case 1:
      sine = c, cosine = negate(s);
      break;
    case 2:
      sine = negate(s), cosine = negate(c);
      break;
    default:
      sine = negate(c), cosine = s;
      break;
  }
}

//---- rounding ----

uint64_t bitsOf(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

double fromBits(uint64_t bits) {
  double x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

// Whether every value within error of hi + lo rounds to hi, where hi is hi + lo rounded and
// hi is a normal double well above the smallest (otherwise: not decided).
bool roundsToHi(double hi, double lo, double error) {
  const uint64_t exponent = (bitsOf(hi) >> 52) & 0x7FF;
  if (exponent < 60 || exponent == 0x7FF) return false;
  // Half the gap to the neighbour on lo's side: half an ulp of hi, or a quarter below a
  // power of two.
  const bool towardZero = (lo < 0) != (hi < 0);
  const bool powerOfTwo = (bitsOf(hi) & 0xFFFFFFFFFFFFF) == 0;
  const uint64_t halfGapExponent = exponent - 53 - (towardZero && powerOfTwo ? 1 : 0);
  const double halfGap = fromBits(halfGapExponent << 52);
  // The sum may round down by a relative 2^-53: the factor keeps the test on the safe side.
  return (std::fabs(lo) + error) * (1.0 + 0x1p-50) < halfGap;
}

//---- sin(x) from the sine and cosine of a point c near x ----

// What the entries of one run share: the point c and its sine S and cosine C, within 2^-100.
struct Anchor {
  double c;
  DD sine, cosine;
  DD halfSineHiSplit, cosineHiSplit;  // split(S.hi / 2), split(C.hi), for exact products
};

Anchor anchorAt(double c) {
  Anchor a;
  a.c = c;
  sinCos(c, a.sine, a.cosine);
  a.halfSineHiSplit = split(0.5 * a.sine.hi);
  a.cosineHiSplit = split(a.cosine.hi);
  return a;
}

// An absolute bound for the error of sinNear, with room to spare: the anchor's 2^-100, the
// series cut after h^6 (2^-91 for |h| <= 4.1e-4) and the rounding of the terms below 1.2e-11
// (2^-87) add up to less than 2^-86.
constexpr double kNearError = 0x1p-82;

// sin(c + h) = S cos h + C sin h, h = x - c with |h| <= 4.1e-4, as the exact sum yh + yl of
// two doubles within kNearError of the sine, yh = yh + yl rounded.
template <class T>
DDT<T> sinNear(T x, const Anchor& a) {
  const double Sh = a.sine.hi, Sl = a.sine.lo, Ch = a.cosine.hi, Cl = a.cosine.lo;
  const DDT<T> h = twoSum(x, broadcast<T>(-a.c));
  const T hh = h.hi;
  const DDT<T> hs = split(hh);
  const DDT<T> p = twoProduct(Ch, a.cosineHiSplit, hh, hs);                       // C.hi h, exact
  const DDT<T> h2 = twoProduct(hh, hs, hh, hs);                                   // h^2, exact
  const DDT<T> q = twoProduct(0.5 * Sh, a.halfSineHiSplit, h2.hi, split(h2.hi));  // S.hi h^2/2
  const T h3 = h2.hi * hh, h4 = h2.hi * h2.hi;
  const T h5 = h4 * hh, h6 = h4 * h2.hi;
  // S (1 - h^2/2 + h^4/24 - h^6/720) + C (h - h^3/6 + h^5/120), the small terms added from the
  // smallest, the largest of them (C h^3 / 6) last.
  const DDT<T> a1 = twoSum(broadcast<T>(Sh), p.hi);
  const DDT<T> a2 = twoSum(a1.hi, -q.hi);
  T small = -(Sh * h6) * kInverseFactorial[6].hi;
  small += (Ch * h5) * kInverseFactorial[5].hi;
  small += (Sh * h4) * kInverseFactorial[4].hi;
  small += Cl * hh + Ch * h.lo - 0.5 * Sh * h2.lo - Sh * (hh * h.lo) - 0.5 * Sl * h2.hi;
  small += -(Ch * (h2.hi * h.lo)) * 0.5;
  small += Sl + p.lo - q.lo + a1.lo + a2.lo;
  small += -(Ch * h3) / 6.0;
  return twoSum(a2.hi, small);
}

//---- 256-bit fixed point: the path that decides every rounding ----

// A non-negative number below 256 as a whole number of 2^-248, in eight 32-bit limbs, lowest
// first. Operations truncate: each is within one unit (2^-248) below the exact result.
struct Fixed {
  uint32_t limb[8] = {};
};

// pi/2 truncated to 248 fractional bits.
constexpr Fixed kFixedHalfPi = {{0x4C762736, 0xE804177D, 0x1114CF98, 0xA252049C, 0x1701B839,
                                 0x69898CC5, 0x4442D184, 0x01921FB5}};

bool lessThan(const Fixed& a, const Fixed& b) {
  for (int i = 7; i >= 0; --i) {
    if (a.limb[i] != b.limb[i]) return a.limb[i] < b.limb[i];
  }
  return false;
}

Fixed plus(const Fixed& a, const Fixed& b) {
  Fixed s;
  uint64_t carry = 0;
  for (int i = 0; i < 8; ++i) {
    carry += uint64_t{a.limb[i]} + b.limb[i];
    s.limb[i] = static_cast<uint32_t>(carry);
    carry >>= 32;
  }
  return s;
}

// a - b for a >= b.
Fixed minus(const Fixed& a, const Fixed& b) {
  Fixed d;
  int64_t borrow = 0;
  for (int i = 0; i < 8; ++i) {
    const int64_t v = int64_t{a.limb[i]} - b.limb[i] - borrow;
    d.limb[i] = static_cast<uint32_t>(v);
    borrow = v < 0 ? 1 : 0;
  }
  return d;
}

// |a - b|.
Fixed distance(const Fixed& a, const Fixed& b) {
  return lessThan(a, b) ? minus(b, a) : minus(a, b);
}

Fixed times(const Fixed& a, const Fixed& b) {
  uint32_t product[16] = {};
  for (int i = 0; i < 8; ++i) {
    uint64_t carry = 0;
    for (int j = 0; j < 8; ++j) {
      carry += uint64_t{a.limb[i]} * b.limb[j] + product[i + j];
      product[i + j] = static_cast<uint32_t>(carry);
      carry >>= 32;
    }
    product[i + 8] = static_cast<uint32_t>(carry);
  }
  // Shift right by 248 = 7 limbs and 24 bits.
  Fixed p;
  for (int i = 0; i < 8; ++i) {
    const uint64_t pair = uint64_t{product[i + 7]} | uint64_t{product[i + 8]} << 32;
    p.limb[i] = static_cast<uint32_t>(pair >> 24);
  }
  return p;
}

Fixed times(const Fixed& a, uint32_t k) {
  Fixed p;
  uint64_t carry = 0;
  for (int i = 0; i < 8; ++i) {
    carry += uint64_t{a.limb[i]} * k;
    p.limb[i] = static_cast<uint32_t>(carry);
    carry >>= 32;
  }
  return p;
}

Fixed dividedBy(const Fixed& a, uint32_t d) {
  Fixed q;
  uint64_t remainder = 0;
  for (int i = 7; i >= 0; --i) {
    remainder = remainder << 32 | a.limb[i];
    q.limb[i] = static_cast<uint32_t>(remainder / d);
    remainder %= d;
  }
  return q;
}

bool isZero(const Fixed& a) {
  for (uint32_t l : a.limb) {
    if (l != 0) return false;
  }
  return true;
}

// x exactly, for 2^-248 <= x < 256 whose last bit is not below 2^-248, or 0.
Fixed fixedOf(double x) {
  Fixed f;
  if (x == 0.0) return f;
  const uint64_t bits = bitsOf(x);
  const int exponent = static_cast<int>((bits >> 52) & 0x7FF) - 1075;  // x = m 2^exponent
  const uint64_t mantissa = (bits & 0xFFFFFFFFFFFFF) | (uint64_t{1} << 52);
  const int shift = exponent + 248;  // m 2^shift units
  for (int b = 0; b < 53; ++b) {
    if ((mantissa >> b & 1) == 0) continue;
    const int bit = b + shift;
    if (bit >= 0) f.limb[bit / 32] |= uint32_t{1} << (bit % 32);
  }
  return f;
}

// 1 - z/2! + z^2/4! ... (first 0) or 1 - z/3! + z^2/5! ... (first 1), for z <= 0.62: within
// 200 units, as every term is within about 2 n units and they fall below one unit by n = 40.
Fixed alternatingSeries(const Fixed& z, int first) {
  Fixed one;
  one.limb[7] = 1u << 24;
  Fixed term = one, sum = one;
  for (int n = 1; !isZero(term); ++n) {
    term = dividedBy(dividedBy(times(term, z), static_cast<uint32_t>(2 * n - 1 + first)),
                     static_cast<uint32_t>(2 * n + first));
    sum = n % 2 ? minus(sum, term) : plus(sum, term);
  }
  return sum;
}

// The magnitude f (within margin units of the true value) rounded to the nearest double. The
// margin is far below the distance of any sine of a double in [0, 8] from a rounding boundary,
// so the rounding is always decided; were it not, the program stops rather than guess.
double roundFixed(const Fixed& f, uint32_t margin) {
  int top = 255;
  while (top >= 0 && (f.limb[top / 32] >> (top % 32) & 1) == 0) --top;
  if (top < 0) return 0.0;
  const auto bit = [&](int b) { return b >= 0 && (f.limb[b / 32] >> (b % 32) & 1) != 0; };
  const int lowest = top - 52;  // the last bit of the 53 that a double keeps
  uint64_t mantissa = 0;
  for (int b = top; b >= lowest; --b) mantissa = mantissa << 1 | (bit(b) ? 1 : 0);
  // The bits below: compare them with half a unit of the last bit, at a margin's distance.
  Fixed below;
  for (int b = 0; b < lowest; ++b) {
    if (bit(b)) below.limb[b / 32] |= uint32_t{1} << (b % 32);
  }
  Fixed half;
  if (lowest >= 1) half.limb[(lowest - 1) / 32] |= uint32_t{1} << ((lowest - 1) % 32);
  Fixed slack;
  slack.limb[0] = margin;
  if (lowest < 1 || lessThan(distance(below, half), slack)) {
    std::fprintf(stderr, "figures: a sine could not be rounded with 256 bits\n");
    std::exit(1);
  }
  if (lessThan(half, below)) ++mantissa;  // 2^53 after a carry is still exact
  return std::ldexp(static_cast<double>(mantissa), lowest - 248);
}

}  // namespace

double sinBy256BitIntegers(double x) {
  if (x < 0x1p-27) return x;  // as in correctlyRoundedSin
  const Fixed fx = fixedOf(x);
  // The k whose multiple of pi/2 lies nearest x, and the distance r to it.
  int k = 0;
  Fixed r = fx, kHalfPi;
  for (int j = 1; j <= 5; ++j) {
    const Fixed multiple = times(kFixedHalfPi, static_cast<uint32_t>(j));
    const Fixed d = distance(fx, multiple);
    if (lessThan(d, r)) k = j, r = d, kHalfPi = multiple;
  }
  const bool rNegative = lessThan(fx, kHalfPi);  // x = k pi/2 - r
  const Fixed z = times(r, r);
  // sin x = sin(k pi/2 + r): +-sin r for even k, +-cos r for odd k.
  const Fixed magnitude = k % 2 ? alternatingSeries(z, 0) : times(r, alternatingSeries(z, 1));
  const bool negative = k % 2 ? (k % 4 == 3) : ((k % 4 == 2) != rNegative);
  const double y = roundFixed(magnitude, 1024);
  return negative ? -y : y;
}

double correctlyRoundedSin(double x) {
  // Below 2^-27, x - sin x < x^3 / 6 is less than half the gap below x: sin x rounds to x.
  if (x < 0x1p-27) return x;
  const Anchor a = anchorAt(x);
  // At h = 0 only S counts: within 2^-100.
  const DD y = fastTwoSum(a.sine.hi, a.sine.lo);
  if (roundsToHi(y.hi, y.lo, 0x1p-98)) return y.hi;
  return sinBy256BitIntegers(x);
}

void portableSinCos(double x, double& sine, double& cosine) {
  if (!std::isfinite(x)) {
    sine = cosine = std::numeric_limits<double>::quiet_NaN();
    return;
  }
  // sin(-x) = -sin x; beyond 8, r = |x| - k 2 pi with k its whole turns, 2 pi in two parts
  // (4 P1 has 34 significant bits: k 4 P1 is exact for the turns of any angle a figure
  // reaches), then into [0, 8].
  const bool negative = x < 0.0;
  double r = negative ? -x : x;
  if (r > 8.0) {
    constexpr double kTurn1 = 4.0 * kHalfPi1, kTurn2 = 4.0 * kHalfPi2;
    const double k = std::floor(r * 0x1.45f306dc9c883p-3);  // r / 2 pi
    r = (r - k * kTurn1) - k * kTurn2;
    if (r < 0.0) r = (r + kTurn1) + kTurn2;
    // Where k turns are no longer exact in double (beyond about 2^53 radians), the remainder
    // above can land anywhere: the exact remainder after whole turns of 4 P1 instead, in
    // [0, 4 P1). The angle is then only known to a multiple of its ulp, far above a turn.
    if (!(r >= 0.0 && r <= 8.0)) r = std::fmod(negative ? -x : x, kTurn1);
  }
  double s, c, turns;
  portable_sine::reducedSinCos(r, s, c, turns);
  const int k = static_cast<int>(turns);
  double sin = 0.0, cos = 0.0;
  switch (k % 4) {
    case 0:
      sin = s, cos = c;
      break;
    case 1:
      sin = c, cos = -s;
      break;
    case 2:
      sin = -s, cos = -c;
      break;
    default:
      sin = -c, cos = s;
      break;
  }
  sine = negative ? -sin : sin;
  cosine = cos;
}

void fillCorrectlyRoundedSines(double* entries, int32_t count, double step) {
  // Runs of entries about the point of their middle entry, short enough that |h| stays below
  // 4.1e-4 (sinNear's bound): 128 entries for the table's step (6.3e-6), fewer for a larger
  // step, down to one (h = 0) for a table of a few entries. Two entries at a time, one per lane.
  constexpr int32_t kLongestRun = 128;
  const double halfRun = std::floor(4.1e-4 / step);
  const int32_t run =
      halfRun >= kLongestRun / 2 ? kLongestRun : std::max(1, 2 * static_cast<int32_t>(halfRun));
  constexpr int kWidth = 2;
  using Lanes = Pack<kWidth>;
  for (int32_t first = 0; first < count; first += run) {
    const int32_t last = std::min(first + run, count);
    const Anchor a = anchorAt(static_cast<double>(first + (last - first) / 2) * step);
    const auto take = [&](int32_t i, double x, double hi, double lo) {
      entries[i] = x != 0.0 && roundsToHi(hi, lo, kNearError) ? hi : correctlyRoundedSin(x);
    };
    int32_t i = first;
    for (; i + kWidth <= last; i += kWidth) {
      Lanes x;
      for (int l = 0; l < kWidth; ++l) x[l] = static_cast<double>(i + l) * step;
      const DDT<Lanes> y = sinNear(x, a);
      for (int l = 0; l < kWidth; ++l) take(i + l, x[l], y.hi[l], y.lo[l]);
    }
    for (; i < last; ++i) {
      const double x = static_cast<double>(i) * step;
      const DD y = sinNear(x, a);
      take(i, x, y.hi, y.lo);
    }
  }
}
