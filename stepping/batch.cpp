#include "stepping/batch.h"

#include <cstring>

#include "numerics/simd.h"
#include "stepping/specialised_kernel.h"

// One kernel per lane width, each compiled from batch_kernel.cpp in its own namespace.
namespace isa_lanes1 {
FigureStepper* newFigureStepper(Kernel kernel);
TreeStepper* newTreeStepper(const TreeModel& model);
}  // namespace isa_lanes1
namespace isa_lanes2 {
FigureStepper* newFigureStepper(Kernel kernel);
TreeStepper* newTreeStepper(const TreeModel& model);
}  // namespace isa_lanes2
namespace isa_lanes4 {
FigureStepper* newFigureStepper(Kernel kernel);
TreeStepper* newTreeStepper(const TreeModel& model);
}  // namespace isa_lanes4
namespace isa_lanes8 {
FigureStepper* newFigureStepper(Kernel kernel);
TreeStepper* newTreeStepper(const TreeModel& model);
}  // namespace isa_lanes8

FigureStepper::~FigureStepper() = default;
TreeStepper::~TreeStepper() = default;

bool specialisedKernelFits(const Model& model) {
  double constants[kModelConstantCount];
  listModelConstants(model, constants);
  // Bit for bit: the generated code folded these exact values.
  return std::memcmp(constants, kSpecialisedModelConstants, sizeof constants) == 0;
}

Kernel chooseKernel(const Model& model, Kernel requested) {
  return requested == Kernel::kSpecialised && specialisedKernelFits(model) ? Kernel::kSpecialised
                                                                           : Kernel::kGeneric;
}

bool lanesSupported(int lanes) {
  return processorRunsLanes(lanes);
}

int widestLanes() {
  for (int lanes : {8, 4, 2}) {
    if (lanesSupported(lanes)) return lanes;
  }
  return 1;
}

int defaultLanes() {
  return preferredLanes(widestLanes());
}

std::unique_ptr<FigureStepper> makeFigureStepper(int lanes, Kernel kernel) {
  switch (lanes) {
    case 2:
      return std::unique_ptr<FigureStepper>(isa_lanes2::newFigureStepper(kernel));
    case 4:
      return std::unique_ptr<FigureStepper>(isa_lanes4::newFigureStepper(kernel));
    case 8:
      return std::unique_ptr<FigureStepper>(isa_lanes8::newFigureStepper(kernel));
    default:
      return std::unique_ptr<FigureStepper>(isa_lanes1::newFigureStepper(kernel));
  }
}

std::unique_ptr<TreeStepper> makeTreeStepper(int lanes, const TreeModel& model) {
  switch (lanes) {
    case 2:
      return std::unique_ptr<TreeStepper>(isa_lanes2::newTreeStepper(model));
    case 4:
      return std::unique_ptr<TreeStepper>(isa_lanes4::newTreeStepper(model));
    case 8:
      return std::unique_ptr<TreeStepper>(isa_lanes8::newTreeStepper(model));
    default:
      return std::unique_ptr<TreeStepper>(isa_lanes1::newTreeStepper(model));
  }
}
