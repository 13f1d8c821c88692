// Value types of the spatial algebra: three-vectors, six-dimensional spatial vectors and
// inertias, each a plain record over a scalar T (double, or a pack of lanes). The model's
// constants are the double records; the scratch of a batched evaluation holds packs.
#pragma once

template <class T>
struct Vec3T {
  T x, y, z;
};
using Vec3 = Vec3T<double>;

// Linear x, y, z then angular x, y, z. Component 5 is along the body's joint axis.
template <class T>
struct SpatialVectorT {
  T v[6];
  T& operator[](int i) { return v[i]; }
  const T& operator[](int i) const { return v[i]; }
};
using SpatialVector = SpatialVectorT<double>;

// Rotational inertia about the body frame's origin (the joint), not the centre of mass.
// A model constant: always double.
struct RotInertia {
  double xx, xy, xz, yy, yz, zz;
};

// Symmetric 6x6 spatial inertia as its 21 upper-triangle entries, row by row:
//   row 0: 0..5, row 1: 6..10, row 2: 11..14, row 3: 15..17, row 4: 18..19, row 5: 20.
template <class T>
struct PackedInertiaT {
  T e[21];
  T& operator[](int i) { return e[i]; }
  const T& operator[](int i) const { return e[i]; }
};
using PackedInertia = PackedInertiaT<double>;

// Index of entry (row, col) of a PackedInertia, for either triangle.
constexpr int packedIndex(int row, int col) {
  if (col < row) return packedIndex(col, row);
  constexpr int kRowStart[6] = {0, 6, 11, 15, 18, 20};
  return kRowStart[row] + (col - row);
}
