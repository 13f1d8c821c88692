// Carrying spatial quantities across a joint placed anywhere in its parent's plane: the child
// frame's origin at r = (x, y, z) in the parent, its axes turned by a fixed yaw about z and a
// twist about x (pi where the joint turns about the parent's -z), then by the joint's angle
// about z. With R0 = Rz(yaw) Rx(twist) and R = R0 Rz(angle) a child point u is R u + r in the
// parent. The joints of the figure's own form (on the parent's x axis, no yaw) take the
// operations of joint_transform.h instead; these are the same formulas for any placement.
#pragma once

#include "numerics/lanes.h"
#include "spatial/spatial_types.h"

// Where a joint places its child in the parent: a model constant, always double.
struct PlanarPlacement {
  double x = 0.0, y = 0.0, z = 0.0;
  double yawSin = 0.0, yawCos = 1.0;
  double twistSin = 0.0, twistCos = 1.0;
};

FIGURES_ISA_BEGIN

namespace planar {

// u turned by R = R0 Rz(angle), and back by R^T.
template <class T>
inline Vec3T<T> turn(const PlanarPlacement& j, T s, T c, T ux, T uy, T uz) {
  const T ax = c * ux - s * uy, ay = s * ux + c * uy;  // Rz(angle)
  const T by = j.twistCos * ay - j.twistSin * uz;      // Rx(twist)
  const T bz = j.twistSin * ay + j.twistCos * uz;
  return {j.yawCos * ax - j.yawSin * by, j.yawSin * ax + j.yawCos * by, bz};  // Rz(yaw)
}
template <class T>
inline Vec3T<T> turnBack(const PlanarPlacement& j, T s, T c, T ux, T uy, T uz) {
  const T ax = j.yawCos * ux + j.yawSin * uy, ay = -j.yawSin * ux + j.yawCos * uy;
  const T by = j.twistCos * ay + j.twistSin * uz;
  const T bz = -j.twistSin * ay + j.twistCos * uz;
  return {c * ax + s * by, -s * ax + c * by, bz};
}

}  // namespace planar

// Force-type vector from the child frame to the parent: (R f, R n + r x R f).
template <class T>
inline void forceToParentFrame(SpatialVectorT<T>& out, const SpatialVectorT<T>& force,
                               const PlanarPlacement& j, T s, T c) {
  const Vec3T<T> f = planar::turn(j, s, c, force[0], force[1], force[2]);
  const Vec3T<T> n = planar::turn(j, s, c, force[3], force[4], force[5]);
  out[0] = f.x;
  out[1] = f.y;
  out[2] = f.z;
  out[3] = n.x + (j.y * f.z - j.z * f.y);
  out[4] = n.y + (j.z * f.x - j.x * f.z);
  out[5] = n.z + (j.x * f.y - j.y * f.x);
}

// Motion vector from the parent frame to the child: (R^T (v + w x r), R^T w).
template <class T>
inline void motionToChildFrame(SpatialVectorT<T>& out, const SpatialVectorT<T>& motion,
                               const PlanarPlacement& j, T s, T c) {
  const T wx = motion[3], wy = motion[4], wz = motion[5];
  const Vec3T<T> v =
      planar::turnBack(j, s, c, motion[0] + (wy * j.z - wz * j.y),
                       motion[1] + (wz * j.x - wx * j.z), motion[2] + (wx * j.y - wy * j.x));
  const Vec3T<T> w = planar::turnBack(j, s, c, wx, wy, wz);
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
  out[3] = w.x;
  out[4] = w.y;
  out[5] = w.z;
}

// A three-vector from the parent frame to the child: R^T u.
template <class T>
inline void rotateToChild(Vec3T<T>& out, const Vec3T<T>& u, const PlanarPlacement& j, T s, T c) {
  out = planar::turnBack(j, s, c, u.x, u.y, u.z);
}

// The articulated inertia IA (child frame) with the joint's direction removed, carried to the
// parent: X^T Ia X, formed column by column as X^T (Ia (X e_k)) for the parent's unit vectors.
template <class T>
inline void projectInertiaToParent(PackedInertiaT<T>& out, const PackedInertiaT<T>& IA,
                                   const PlanarPlacement& j, T s, T c) {
  // Ia = IA - U U^T / D, U its column 5, D = IA(5, 5), as a full symmetric matrix.
  static constexpr int kAt[6][6] = {{0, 1, 2, 3, 4, 5},     {1, 6, 7, 8, 9, 10},
                                    {2, 7, 11, 12, 13, 14}, {3, 8, 12, 15, 16, 17},
                                    {4, 9, 13, 16, 18, 19}, {5, 10, 14, 17, 19, 20}};
  const T invD = 1.0 / IA[20];
  T Ia[6][6];
  for (int r = 0; r < 6; ++r) {
    for (int k = 0; k < 6; ++k) Ia[r][k] = IA[kAt[r][k]] - (IA[kAt[r][5]] * invD) * IA[kAt[5][k]];
  }
  const T zero = broadcast<T>(0.0), one = broadcast<T>(1.0);
  T column[6][6];  // column[k] = X^T Ia X e_k
  for (int k = 0; k < 6; ++k) {
    SpatialVectorT<T> unit = {{zero, zero, zero, zero, zero, zero}}, m, g, o;
    unit[k] = one;
    motionToChildFrame(m, unit, j, s, c);
    for (int r = 0; r < 6; ++r) {
      g[r] = Ia[r][0] * m[0] + Ia[r][1] * m[1] + Ia[r][2] * m[2] + Ia[r][3] * m[3] +
             Ia[r][4] * m[4] + Ia[r][5] * m[5];
    }
    forceToParentFrame(o, g, j, s, c);
    for (int r = 0; r < 6; ++r) column[k][r] = o[r];
  }
  for (int r = 0; r < 6; ++r) {
    for (int k = r; k < 6; ++k) out[kAt[r][k]] = column[k][r];
  }
}

// The bias that the child hands to its parent: as the figure's joints do (joint_transform.h),
// for a joint placed anywhere.
template <class T>
inline void biasToParentFrame(SpatialVectorT<T>& out, const SpatialVectorT<T>& b,
                              const PackedInertiaT<T>& IA, T P, const PlanarPlacement& j, T s,
                              T c) {
  const T u = (P - b[5]) / IA[20];
  const SpatialVectorT<T> w = {{b[0] + u * IA[5], b[1] + u * IA[10], b[2] + u * IA[14],
                                b[3] + u * IA[17], b[4] + u * IA[19], P}};
  forceToParentFrame(out, w, j, s, c);
}

FIGURES_ISA_END
