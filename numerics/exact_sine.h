// The correctly rounded sine (round to nearest), computed by this program's own code from IEEE
// additions and multiplications, so that it gives the same bits on every platform and
// compiler, whatever their C library's sine does. Where double-double arithmetic cannot
// decide the rounding, 256-bit integer arithmetic does.
#pragma once

#include <cstdint>

// sin(x) rounded to the nearest double, for 0 <= x <= 8.
double correctlyRoundedSin(double x);

// entries[i] = correctlyRoundedSin(i * step), the product formed in double, for i from 0 to
// count - 1; 0 < step and (count - 1) * step <= 8. The same bits as one call per entry, many
// times faster for a small step: each run of entries is computed from the sine and cosine of
// one point in it (for a large step the runs are shorter, down to one entry).
void fillCorrectlyRoundedSines(double* entries, int32_t count, double step);

// sin x and cos x of any finite x (both NaN for an infinity or NaN), within two units in the last
// place for |x| <= 8, from IEEE additions and multiplications only: the same bits on every
// platform and compiler (not correctly rounded: for a drawing's rotations); sin(-x) = -sin x.
// Beyond 8, whole turns are taken off in double: the error grows with |x| (by about 1e-16 a
// turn). Beyond about 2^53, where no double is within a turn of another, the sine and cosine of
// the exact remainder of |x| after whole turns of the double nearest 2 pi: a unit pair, no more.
void portableSinCos(double x, double& sine, double& cosine);

// The 256-bit path alone, for its tests: sin(x) rounded to the nearest double, 0 <= x <= 8.
double sinBy256BitIntegers(double x);
