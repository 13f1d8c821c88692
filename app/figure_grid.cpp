#include "app/figure_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "dynamics/momenta.h"
#include "numerics/sine_table.h"

namespace {

constexpr uint64_t kFnvPrime = 0x100000001b3ULL;

// FNV-1a over a double's eight bytes, least significant first (little-endian order, on any
// machine). Every NaN counts as the one quiet NaN: which sign and payload a NaN carries is left
// to the machine and the lane width that made it, and a figure run away is the same state on all.
uint64_t hashDouble(uint64_t hash, double x) {
  if (std::isnan(x)) x = std::numeric_limits<double>::quiet_NaN();
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  for (int i = 0; i < 8; ++i) {
    hash ^= (bits >> (8 * i)) & 0xff;
    hash *= kFnvPrime;
  }
  return hash;
}

}  // namespace

uint64_t hashBytes(const std::string& bytes) {
  uint64_t hash = kFnvOffset;
  for (const unsigned char c : bytes) {
    hash ^= c;
    hash *= kFnvPrime;
  }
  return hash;
}

void putAtStartUp(FigureGrid& grid, const Model& model, double spread) {
  const int n = model.count();
  WorkspaceT<double> ws(n);
  std::fill(grid.stopped.begin(), grid.stopped.end(), 0);
  for (int64_t f = 0; f < grid.count; ++f) {
    for (int k = 0; k < n; ++k) {
      grid.angles[f][k] = model.bodies[k].initialAngle;
      grid.initialVelocities[f][k] = model.bodies[k].initialVelocity;
    }
    grid.angles[f][0] = grid.angles[f][0] + spread * static_cast<double>(f);
    computeMomenta(model, ws, grid.momenta[f], grid.angles[f], grid.initialVelocities[f]);
  }
}

uint64_t stateHash(const FigureGrid& grid) {
  uint64_t hash = kFnvOffset;
  for (int64_t f = 0; f < grid.count; ++f) {
    for (int k = 0; k < grid.bodies; ++k) hash = hashDouble(hash, grid.angles[f][k]);
    for (int k = 0; k < grid.bodies; ++k) hash = hashDouble(hash, grid.momenta[f][k]);
  }
  return hash;
}

std::string sineTableName() {
  uint64_t hash = kFnvOffset;
  for (int32_t i = 0; i < sineTable.count; ++i) hash = hashDouble(hash, sineTable.entries[i]);
  return std::string(sineTableKind()) + " " + hexHash(hash);
}

std::string hexHash(uint64_t hash) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}
