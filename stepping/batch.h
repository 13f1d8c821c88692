// Stepping many figures in batches of W, one figure per SIMD lane: 1 lane (scalar), 2, 4 or 8
// (on x86-64: SSE2, AVX2 and AVX-512F; on ARM64 NEON; in WebAssembly SIMD128). Each lane computes
// exactly the IEEE operations of the one-figure path, so the results are the same bit for bit
// whatever the width.
#pragma once

#include <cstdint>
#include <memory>

#include "dynamics/controller.h"
#include "model/model.h"
#include "model/tree_model.h"

// Which evaluation the stepping uses: the generic one, for any model, or the one that the
// build derived from it for this program's model (the same numbers, several times faster).
// The specialised one can differ from the generic one only where a result is an exact zero
// (its sign) or where an infinity or NaN met a constant 0 (see tools/kernel_generator.cpp).
enum class Kernel { kGeneric, kSpecialised };

// Whether the specialised evaluation was derived from exactly this model.
bool specialisedKernelFits(const Model& model);

// The kernel to use for model when requested is asked for: the specialised one only where it
// fits.
Kernel chooseKernel(const Model& model, Kernel requested);

// The figures that one idle call steps: rows of thirteen doubles, [figure][joint].
struct FigureBlock {
  double* momenta;
  double* angles;
  int64_t count;
  int32_t side;  // figure f stands in column f / side and row f % side of the grid
};

// The stepping of one thread: its own workspace and forcing records, lanes() figures wide.
class FigureStepper {
 public:
  virtual ~FigureStepper();
  virtual int lanes() const = 0;
  virtual Kernel kernel() const = 0;

  // Advances figures first to last - 1 of the block by one time step, lanes() at a time (the
  // last batch padded), each with the step's forcing for its own grid place (and the pull, if
  // it is the held figure). first is a multiple of lanes().
  virtual void step(const Model& model, const FigureBlock& figures, const StepForcing& forcing,
                    int64_t first, int64_t last) = 0;

  // One dynamics evaluation of lanes() figures. Arrays are lane-major: joint k of lane l is
  // element k * lanes() + l; torsoDamping holds one value per lane.
  virtual void evaluate(const Model& model, const double* p, const double* q,
                        const double* torsoDamping, const double* externalTorque, double* pdot,
                        double* qdot) = 0;
};

// The stepping of one thread for a model whose tree is data, lanes() figures wide: its
// workspace sized from the model once, so that stepping allocates nothing. The block's rows
// hold the model's count() joints each.
class TreeStepper {
 public:
  virtual ~TreeStepper();
  virtual int lanes() const = 0;
  // Advances figures first to last - 1 of the block by one time step, lanes() at a time (the
  // last batch padded), each with the keys' forcing of its own grid place and, where held is not
  // null, the held figure's pull added. first is a multiple of lanes().
  virtual void step(const TreeModel& model, const FigureBlock& figures, const ForcingFlags& flags,
                    const HeldTreeFigure* held, int64_t first, int64_t last) = 0;
};

// A tree stepper of the given width, which must be supported, for model.
std::unique_ptr<TreeStepper> makeTreeStepper(int lanes, const TreeModel& model);

// Whether this processor runs the given lane width: 1, 2, 4 or 8, where the kernel of that
// width was built with instructions that this processor has (on x86-64: 4 with AVX2, 8 with
// AVX-512F). Any other width is not supported.
bool lanesSupported(int lanes);

// The widest supported lane width.
int widestLanes();

// The width used when none is asked for (see preferredLanes in numerics/simd.h).
int defaultLanes();

// A stepper of the given width, which must be supported, with the given evaluation (which the
// caller has chosen with chooseKernel).
std::unique_ptr<FigureStepper> makeFigureStepper(int lanes, Kernel kernel = Kernel::kGeneric);
