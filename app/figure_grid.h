// The state of the grid of figures: its rows, start-up, and the digest of the state that
// sessions record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/grid.h"
#include "model/model.h"
#include "model/workspace.h"

// Rows of thirteen doubles, one per figure, contiguous: rows[f][k] is joint k of figure f.
class JointRows {
 public:
  explicit JointRows(int64_t figures) : values_(static_cast<size_t>(figures) * kJointCount) {}
  double* operator[](int64_t f) { return values_.data() + f * kJointCount; }
  const double* operator[](int64_t f) const { return values_.data() + f * kJointCount; }
  double* data() { return values_.data(); }
  const double* data() const { return values_.data(); }

 private:
  std::vector<double> values_;
};

// The state of side * side figures; figure f = side * column + row.
struct FigureGrid {
  explicit FigureGrid(int32_t side = kGridSide)
      : side(side),
        count(static_cast<int64_t>(side) * side),
        momenta(count),
        angles(count),
        initialVelocities(count) {}

  int32_t side;
  int64_t count;
  JointRows momenta;
  JointRows angles;  // radians
  JointRows initialVelocities;
};

// Every figure at angles (-1.57, 0, ..., 0) with zero joint velocities turned into momenta.
void putAtStartUp(FigureGrid& grid, const Model& model, Workspace& ws);

// The 64-bit FNV-1a hash of every figure's 13 angles then 13 momenta, as IEEE doubles in
// little-endian byte order, figures in the dump's order.
uint64_t stateHash(const FigureGrid& grid);

// The sine table of this run, as a session names it: how it was filled and its entries' hash.
std::string sineTableName();

// 16 lower-case hexadecimal digits.
std::string hexHash(uint64_t hash);
