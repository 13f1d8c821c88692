// The grid of figures: how many stand side by side (the window's ten by ten), and the largest
// grid the runner steps.
#pragma once

constexpr int kGridSide = 10;
constexpr int kFigureCount = kGridSide * kGridSide;
constexpr int kMaxGridSide = 1000;
