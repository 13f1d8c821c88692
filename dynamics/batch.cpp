#include "dynamics/batch.h"

// One kernel per instruction set, each compiled from batch_kernel.cpp in its own namespace.
namespace isa_scalar {
FigureStepper* newFigureStepper();
}
namespace isa_sse2 {
FigureStepper* newFigureStepper();
}
namespace isa_avx2 {
FigureStepper* newFigureStepper();
}
namespace isa_avx512 {
FigureStepper* newFigureStepper();
}

FigureStepper::~FigureStepper() = default;

bool lanesSupported(int lanes) {
  switch (lanes) {
    case 1:
    case 2:
      return true;  // SSE2 is part of x86-64
    case 4:
      return __builtin_cpu_supports("avx2");
    case 8:
      return __builtin_cpu_supports("avx512f");
    default:
      return false;
  }
}

int widestLanes() {
  for (int lanes : {8, 4, 2}) {
    if (lanesSupported(lanes)) return lanes;
  }
  return 1;
}

std::unique_ptr<FigureStepper> makeFigureStepper(int lanes) {
  switch (lanes) {
    case 2:
      return std::unique_ptr<FigureStepper>(isa_sse2::newFigureStepper());
    case 4:
      return std::unique_ptr<FigureStepper>(isa_avx2::newFigureStepper());
    case 8:
      return std::unique_ptr<FigureStepper>(isa_avx512::newFigureStepper());
    default:
      return std::unique_ptr<FigureStepper>(isa_scalar::newFigureStepper());
  }
}
