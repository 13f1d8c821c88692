// The lane-generic core is compiled once for the scalar path and once per instruction set of
// the batched path. Each instruction-set compilation is built with FIGURES_ISA naming a
// namespace of its own, and every inline function and template of the core whose code the
// instruction set changes sits between FIGURES_ISA_BEGIN and FIGURES_ISA_END: the linker can
// then never take a copy compiled for AVX-512 in place of the baseline one. The scalar path
// stays in the global namespace. Outside stay what has no such code: the records and constants
// (spatial/spatial_types.h, model/model.h, ForcingT in dynamics/controller.h) and the run-time
// choices that the kernels never call (processorRunsLanes, preferredLanes, spinPause in
// numerics/simd.h).
#pragma once

#ifdef FIGURES_ISA
#define FIGURES_ISA_BEGIN namespace FIGURES_ISA {
#define FIGURES_ISA_END }
#else
#define FIGURES_ISA_BEGIN
#define FIGURES_ISA_END
#endif
