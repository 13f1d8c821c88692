/*
 * Builds steppers and names kernels by dispatching to the per-width kernels, each compiled in its
 * own namespace. The model's fingerprint is matched against the bundled derived models to pick a
 * derived kernel index, or -1 for the data path; that index is passed unchanged to whichever
 * width's newStepper is chosen.
 */
#include "stepping/batch.h"

#include <cstring>

#include "numerics/simd.h"
#include "stepping/derived_kernels.h"

// One kernel per lane width, each compiled from batch_kernel.cpp in its own namespace.
namespace isa_lanes1 {
Stepper* newStepper(const Model& model, int derived);
}  // namespace isa_lanes1
namespace isa_lanes2 {
Stepper* newStepper(const Model& model, int derived);
}  // namespace isa_lanes2
namespace isa_lanes4 {
Stepper* newStepper(const Model& model, int derived);
}  // namespace isa_lanes4
namespace isa_lanes8 {
Stepper* newStepper(const Model& model, int derived);
}  // namespace isa_lanes8

Stepper::~Stepper() = default;

// Returns the first bundled model whose fingerprint has the same length and the same bytes. memcmp
// compares bytes, so 0.0 and -0.0, or NaNs with different payloads, do not match.
int derivedKernelOf(const Model& model) {
  const std::vector<double> fingerprint = modelFingerprint(model);
  int index = 0;
  for (const DerivedModel& derived : kDerivedModels) {
    // Bit for bit: the generated code folded these exact values.
    if (static_cast<size_t>(derived.length) == fingerprint.size() &&
        std::memcmp(derived.fingerprint, fingerprint.data(), fingerprint.size() * sizeof(double)) ==
            0) {
      return index;
    }
    ++index;
  }
  return -1;
}

Kernel chooseKernel(const Model& model, Kernel requested) {
  return requested == Kernel::kSpecialised && derivedKernelOf(model) >= 0 ? Kernel::kSpecialised
                                                                          : Kernel::kGeneric;
}

std::string kernelName(const Model& model, Kernel kernel) {
  const int derived = kernel == Kernel::kSpecialised ? derivedKernelOf(model) : -1;
  if (derived < 0) return "generic";
  return std::string("derived (") + kDerivedModels[derived].name + ")";
}

bool lanesSupported(int lanes) {
  return processorRunsLanes(lanes);
}

int widestLanes() {
  // Tried widest first; width 1 is returned without a check, since the scalar kernel needs no
  // special instructions.
  for (int lanes : {8, 4, 2}) {
    if (lanesSupported(lanes)) return lanes;
  }
  return 1;
}

int defaultLanes() {
  return preferredLanes(widestLanes());
}

std::unique_ptr<Stepper> makeStepper(int lanes, const Model& model, Kernel requested) {
  const int derived = requested == Kernel::kSpecialised ? derivedKernelOf(model) : -1;
  switch (lanes) {
    case 2:
      return std::unique_ptr<Stepper>(isa_lanes2::newStepper(model, derived));
    case 4:
      return std::unique_ptr<Stepper>(isa_lanes4::newStepper(model, derived));
    case 8:
      return std::unique_ptr<Stepper>(isa_lanes8::newStepper(model, derived));
    // Any width other than 2, 4 or 8, including an unsupported value, gets the scalar stepper.
    default:
      return std::unique_ptr<Stepper>(isa_lanes1::newStepper(model, derived));
  }
}
