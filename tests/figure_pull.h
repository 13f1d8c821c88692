// The pull on a held figure as the stepping takes it (pullOf), for a figure of the model whose
// pivot is (-3, 5): figure 45 of the ten by ten grid, in column 4 and row 5.
#pragma once

#include <algorithm>
#include <vector>

#include "dynamics/controller.h"
#include "stepping/held_pull.h"

constexpr double kPulledOriginX = -3.0, kPulledOriginY = 5.0;

inline HeldFigure figurePull(const Model& model, const double* p, const double* q, const Grab& grab,
                             double targetX, double targetY) {
  constexpr int kAtOrigin = 45;
  const int n = model.count();
  std::vector<double> momenta(100 * static_cast<size_t>(n)), angles(momenta.size());
  std::copy(p, p + n, momenta.begin() + kAtOrigin * n);
  std::copy(q, q + n, angles.begin() + kAtOrigin * n);
  Grab there = grab;
  there.figure = kAtOrigin;
  PullScratch scratch(model);
  HeldFigure held(n);
  pullOf(model, scratch, {momenta.data(), angles.data(), 100, 10}, {there, targetX, targetY}, held);
  held.figure = grab.figure;
  return held;
}
