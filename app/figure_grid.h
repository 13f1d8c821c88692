// The state of the grid of figures: its rows, start-up, and the digest of the state that
// sessions record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/grid.h"
#include "model/model.h"

// Rows of one double per joint, one row per figure,
// contiguous: rows[f][k] is joint k of figure f.
class JointRows {
 public:
  JointRows(int64_t figures, int32_t joints)
      : joints_(joints), values_(static_cast<size_t>(figures) * static_cast<size_t>(joints)) {}
  double* operator[](int64_t f) { return values_.data() + f * joints_; }
  const double* operator[](int64_t f) const { return values_.data() + f * joints_; }
  double* data() { return values_.data(); }
  const double* data() const { return values_.data(); }

 private:
  int64_t joints_;
  std::vector<double> values_;
};

// The state of side * side figures of `bodies` bodies each (a value per body's joint in every
// row); figure f = side * column + row.
struct FigureGrid {
  FigureGrid(int32_t side, int32_t bodies)
      : side(side),
        count(static_cast<int64_t>(side) * side),
        bodies(bodies),
        momenta(count, bodies),
        angles(count, bodies),
        initialVelocities(count, bodies),
        stopped(static_cast<size_t>(count), 0) {}

  int32_t side;
  int64_t count;
  int32_t bodies;
  JointRows momenta;
  JointRows angles;  // radians
  JointRows initialVelocities;
  // Per figure: 0 while it runs; 1 once a step would have left its state not finite (it stays
  // where it was last finite), 2 once that has been said.
  std::vector<uint8_t> stopped;
};

// Every figure at its model's bodies' initial angles, figure f's first joint spread radians
// further for each figure before it, with its initial velocities turned into momenta.
void putAtStartUp(FigureGrid& grid, const Model& model, double spread);

// The 64-bit FNV-1a hash of every figure's angles then momenta (a row of each), as IEEE doubles in
// little-endian byte order, figures in the dump's order; any NaN as the quiet NaN 7ff8...0.
uint64_t stateHash(const FigureGrid& grid);

// The sine table of this run, as a session names it: how it was filled and its entries' hash.
std::string sineTableName();

// The offset of the 64-bit FNV-1a hash, and the hash of a text's bytes (a model file's).
constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ULL;
uint64_t hashBytes(const std::string& bytes);

// 16 lower-case hexadecimal digits.
std::string hexHash(uint64_t hash);
