// Spatial operations within one body's frame: rigid momentum, inertia and gravity force,
// sums over child lists, and the joint-axis component. Output first, inputs after; every
// output component is written; nothing is allocated. Generic over the scalar T; the body's
// constants (mass, inertia, centre of mass) are doubles that enter every lane alike.
#pragma once

#include "numerics/lanes.h"
#include "spatial/child_list.h"
#include "spatial/spatial_types.h"

FIGURES_ISA_BEGIN

//---- sums over child lists ----

// out = own + every child vector, children added in list order: any range of pointers to the
// children's records (ChildRecords).
template <class T, class Children>
inline void sumWithChildren(SpatialVectorT<T>& out, const SpatialVectorT<T>& own,
                            const Children& children) {
  out = own;
  for (const SpatialVectorT<T>* child : children) {
    const SpatialVectorT<T>& c = *child;
    out[0] = out[0] + c[0];
    out[1] = out[1] + c[1];
    out[2] = out[2] + c[2];
    out[3] = out[3] + c[3];
    out[4] = out[4] + c[4];
    out[5] = out[5] + c[5];
  }
}

// out = sum of the child vectors; zero for an empty list.
template <class T, class Children>
inline void sumChildren(SpatialVectorT<T>& out, const Children& children) {
  const T zero = broadcast<T>(0.0);
  sumWithChildren(out, SpatialVectorT<T>{{zero, zero, zero, zero, zero, zero}}, children);
}

//---- rigid body ----

// Momentum of a rigid body about its frame origin: (m (v + w x c), m (c x v) + I w).
template <class T>
inline void rigidMomentum(SpatialVectorT<T>& out, double m, const RotInertia& I, const Vec3& c,
                          const SpatialVectorT<T>& velocity) {
  const T vx = velocity[0], vy = velocity[1], vz = velocity[2];
  const T wx = velocity[3], wy = velocity[4], wz = velocity[5];
  out[0] = m * (vx + wy * c.z) - m * wz * c.y;
  out[1] = m * vy - m * wx * c.z + m * wz * c.x;
  out[2] = m * (vz + wx * c.y) - m * wy * c.x;
  out[3] = m * (c.y * vz - c.z * vy) + (I.xx * wx + I.xy * wy + I.xz * wz);
  out[4] = m * (c.z * vx - c.x * vz) + (I.xy * wx + I.yy * wy + I.yz * wz);
  out[5] = m * (c.x * vy - c.y * vx) + (I.xz * wx + I.yz * wy + I.zz * wz);
}

// out = rigid spatial inertia [[m 1, -m [c x]], [m [c x], I]] plus every child inertia.
template <class T, class Children>
inline void assembleInertia(PackedInertiaT<T>& out, const Children& children, double m,
                            const RotInertia& I, const Vec3& c) {
  const T zero = broadcast<T>(0.0);
  // row 0
  out[0] = broadcast<T>(m);
  out[1] = zero;
  out[2] = zero;
  out[3] = zero;
  out[4] = broadcast<T>(m * c.z);
  out[5] = broadcast<T>(-m * c.y);
  // row 1
  out[6] = broadcast<T>(m);
  out[7] = zero;
  out[8] = broadcast<T>(-m * c.z);
  out[9] = zero;
  out[10] = broadcast<T>(m * c.x);
  // row 2
  out[11] = broadcast<T>(m);
  out[12] = broadcast<T>(m * c.y);
  out[13] = broadcast<T>(-m * c.x);
  out[14] = zero;
  // rows 3 to 5: the rotational inertia
  out[15] = broadcast<T>(I.xx);
  out[16] = broadcast<T>(I.xy);
  out[17] = broadcast<T>(I.xz);
  out[18] = broadcast<T>(I.yy);
  out[19] = broadcast<T>(I.yz);
  out[20] = broadcast<T>(I.zz);
  for (const PackedInertiaT<T>* child : children) {
    for (int i = 0; i < 21; ++i) out[i] = out[i] + (*child)[i];
  }
}

// Force scale * direction applied at point: (f, point x f).
template <class T>
inline void pointForce(SpatialVectorT<T>& out, const Vec3T<T>& direction, const Vec3& point,
                       double scale) {
  const T fx = scale * direction.x, fy = scale * direction.y, fz = scale * direction.z;
  out[0] = fx;
  out[1] = fy;
  out[2] = fz;
  out[3] = point.y * fz - point.z * fy;
  out[4] = point.z * fx - point.x * fz;
  out[5] = point.x * fy - point.y * fx;
}

//---- joint-axis component ----

// out = component 5, the part along the joint axis.
template <class T>
inline void jointComponent(T& out, const SpatialVectorT<T>& vector) {
  out = vector[5];
}

// out = vector with rate added to component 5.
template <class T>
inline void addJointRate(SpatialVectorT<T>& out, const SpatialVectorT<T>& vector, const T* rate) {
  out[0] = vector[0];
  out[1] = vector[1];
  out[2] = vector[2];
  out[3] = vector[3];
  out[4] = vector[4];
  out[5] = vector[5] + *rate;
}

FIGURES_ISA_END
