/*
 * Builds the stepper that advances figures, by choosing a kernel and a lane width and then
 * dispatching to one of four per-instruction-set builds. chooseKernel keeps the specialised kernel
 * only when the model's constants match it bit for bit. lanesSupported and widestLanes check the
 * running CPU's features. makeFigureStepper picks the build by lane count.
 */
#include "dynamics/batch.h"

#include <cstring>

#include "dynamics/specialised_kernel.h"
#include "spatial/simd.h"

// One kernel per instruction set, each compiled from batch_kernel.cpp in its own namespace.
namespace isa_scalar {
FigureStepper* newFigureStepper(Kernel kernel);
}
namespace isa_sse2 {
FigureStepper* newFigureStepper(Kernel kernel);
}
namespace isa_avx2 {
FigureStepper* newFigureStepper(Kernel kernel);
}
namespace isa_avx512 {
FigureStepper* newFigureStepper(Kernel kernel);
}

FigureStepper::~FigureStepper() = default;

bool specialisedKernelFits(const Model& model) {
  double constants[kModelConstantCount];
  listModelConstants(model, constants);
  // Bit for bit: the generated code folded these exact values.
  return std::memcmp(constants, kSpecialisedModelConstants, sizeof constants) == 0;
}

Kernel chooseKernel(const Model& model, Kernel requested) {
  // A specialised request for a model that does not fit falls back to generic.
  return requested == Kernel::kSpecialised && specialisedKernelFits(model) ? Kernel::kSpecialised
                                                                           : Kernel::kGeneric;
}

bool lanesSupported(int lanes) {
  switch (lanes) {
    case 1:
    case 2:
      return true;  // SSE2 is part of x86-64
    case 4:
      return cpuHas(CpuFeature::kAvx2);
    case 8:
      return cpuHas(CpuFeature::kAvx512f);
    default:
      return false;
  }
}

int widestLanes() {
  // The widest supported width wins: AVX2 without AVX-512F gives 4.
  for (int lanes : {8, 4, 2}) {
    if (lanesSupported(lanes)) return lanes;
  }
  return 1;
}

std::unique_ptr<FigureStepper> makeFigureStepper(int lanes, Kernel kernel) {
  // No CPU check here: the caller confirms the width with lanesSupported, and widths other than 2,
  // 4 and 8 get the scalar build.
  switch (lanes) {
    case 2:
      return std::unique_ptr<FigureStepper>(isa_sse2::newFigureStepper(kernel));
    case 4:
      return std::unique_ptr<FigureStepper>(isa_avx2::newFigureStepper(kernel));
    case 8:
      return std::unique_ptr<FigureStepper>(isa_avx512::newFigureStepper(kernel));
    default:
      return std::unique_ptr<FigureStepper>(isa_scalar::newFigureStepper(kernel));
  }
}
