// Stepping many figures in batches of W, one figure per SIMD lane: 1 lane (scalar), 2, 4 or 8
// (on x86-64: SSE2, AVX2 and AVX-512F; on ARM64 NEON; in WebAssembly SIMD128). Each lane computes
// exactly the IEEE operations of the one-figure path, so the results are the same bit for bit
// whatever the width.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dynamics/controller.h"
#include "model/model.h"

// Which evaluation the stepping uses: the data path (evaluateDynamics), for any model, or the one
// that the build derived from it for a bundled model (the same numbers, several times faster),
// where the model's fingerprint is one that a kernel was derived for. A derived kernel can
// differ from the data path only where a result is an exact zero (its sign) or where an
// infinity or NaN met a constant 0 (see tools/kernel_generator.cpp).
enum class Kernel { kGeneric, kSpecialised };

// The derived kernel of model: its index among the bundled models, or -1 where none was
// derived from exactly this model (an edited file, a model of one's own).
int derivedKernelOf(const Model& model);

// The kernel to use for model when requested is asked for: the derived one only where the model
// has one.
Kernel chooseKernel(const Model& model, Kernel requested);

// The kernel as the runner's summary names it: "derived (NAME)" or "generic".
std::string kernelName(const Model& model, Kernel kernel);

// The figures that one idle call steps: rows of one double per joint, [figure][joint].
struct FigureBlock {
  double* momenta;
  double* angles;
  int64_t count;
  int32_t side;  // figure f stands in column f / side and row f % side of the grid
  // Per figure, where not null: 0 while it runs; a step that would leave its state not finite
  // sets it to 1 and leaves the figure where it was, and it is not moved again while not 0.
  uint8_t* stopped = nullptr;
};

// The stepping of one thread for a model, lanes() figures wide: its workspace sized from the
// model once, so that stepping allocates nothing. The block's rows hold the model's count()
// joints each.
class Stepper {
 public:
  virtual ~Stepper();
  virtual int lanes() const = 0;
  // The kernel that it steps with: the derived one only where the model has one.
  virtual Kernel kernel() const = 0;
  // Advances figures first to last - 1 of the block by one time step, lanes() at a time (the
  // last batch padded), each with the keys' torques (found for the model) and the damping of its
  // own grid place and, where held is not null, the held figure's pull added. first is a
  // multiple of lanes().
  virtual void step(const Model& model, const FigureBlock& figures, const KeyTorques& keys,
                    const HeldFigure* held, int64_t first, int64_t last) = 0;
  // One dynamics evaluation of lanes() figures. Arrays are lane-major: joint k of lane l is
  // element k * lanes() + l; gridDamping holds one value per lane.
  virtual void evaluate(const Model& model, const double* p, const double* q,
                        const double* gridDamping, const double* externalTorque, double* pdot,
                        double* qdot) = 0;
  // The evaluations that the derived kernel took (the rest ran the data path).
  virtual int64_t derivedEvaluations() const = 0;
};

// A stepper of the given width, which must be supported, for model, with the kernel that
// chooseKernel gives for the one requested.
std::unique_ptr<Stepper> makeStepper(int lanes, const Model& model,
                                     Kernel requested = Kernel::kSpecialised);

// Whether this processor runs the given lane width: 1, 2, 4 or 8, where the kernel of that
// width was built with instructions that this processor has (on x86-64: 4 with AVX2, 8 with
// AVX-512F). Any other width is not supported.
bool lanesSupported(int lanes);

// The widest supported lane width.
int widestLanes();

// The width used when none is asked for (see preferredLanes in numerics/simd.h).
int defaultLanes();
