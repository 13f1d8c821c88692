// The batched stepping for one lane width. The build compiles this file once per instruction
// set, with FIGURES_LANES the width and FIGURES_ISA the namespace of that compilation.
#include "dynamics/time_step.h"
#include "dynamics/tree_evaluation.h"
#include "stepping/batch.h"
#include "stepping/specialised_kernel.h"

#ifndef FIGURES_ISA
#error "compiled only as one of the instruction-set kernels"
#endif

FIGURES_ISA_BEGIN

namespace {

using Lanes = std::conditional_t<FIGURES_LANES == 1, double, Pack<FIGURES_LANES>>;
constexpr int kWidth = kLanes<Lanes>;
static_assert(kWidth == FIGURES_LANES);

class Stepper final : public FigureStepper {
 public:
  explicit Stepper(Kernel kernel) : kernel_(kernel) {}
  int lanes() const override { return kWidth; }
  Kernel kernel() const override { return kernel_; }

  void step(const Model& model, const FigureBlock& figures, const StepForcing& forcing,
            int64_t first, int64_t last) override {
    for (int64_t batch = first; batch < last; batch += kWidth) {
      Lanes p[kJointCount], q[kJointCount];
      int heldLane = -1;
      for (int l = 0; l < kWidth; ++l) {
        // A padding lane steps a copy of the batch's first figure; its result is dropped. (A
        // figure at rest would have zero momenta, whose quotients the derived evaluation
        // cannot show exact from reciprocals: the whole batch would take the generic one.)
        const int64_t f = batch + l < last ? batch + l : batch;
        for (int k = 0; k < kJointCount; ++k) {
          setLane(p[k], l, figures.momenta[f * kJointCount + k]);
          setLane(q[k], l, figures.angles[f * kJointCount + k]);
        }
        const int32_t column = static_cast<int32_t>(f / figures.side);
        const int32_t row = static_cast<int32_t>(f % figures.side);
        // The lane keeps what setForcing leaves as it was, as a figure's forcing record does.
        setForcingOfLane(forcing_, l, forcing.flags, column, row);
        if (f == forcing.held.figure && batch + l < last) heldLane = l;
      }
      // The held figure's pull is added for this step alone, in its own lane.
      if (heldLane >= 0) {
        pulled_ = forcing_;
        addPullOfLane(pulled_, heldLane, forcing.held);
      }
      const ForcingT<Lanes>& applied = heldLane >= 0 ? pulled_ : forcing_;
      integrateStep(p, q, [&](const Lanes* pIn, const Lanes* qIn, Lanes* pdot, Lanes* qdot) {
        evaluateWith(model, applied, pIn, qIn, pdot, qdot);
      });
      for (int l = 0; l < kWidth && batch + l < last; ++l) {
        const int64_t f = batch + l;
        for (int k = 0; k < kJointCount; ++k) {
          figures.momenta[f * kJointCount + k] = laneOf(p[k], l);
          figures.angles[f * kJointCount + k] = laneOf(q[k], l);
        }
      }
    }
  }

  void evaluate(const Model& model, const double* p, const double* q, const double* torsoDamping,
                const double* externalTorque, double* pdot, double* qdot) override {
    Lanes pIn[kJointCount], qIn[kJointCount], pdotOut[kJointCount], qdotOut[kJointCount];
    ForcingT<Lanes> forcing;
    for (int l = 0; l < kWidth; ++l) {
      setLane(forcing.torsoDamping, l, torsoDamping[l]);
      for (int k = 0; k < kJointCount; ++k) {
        setLane(pIn[k], l, p[k * kWidth + l]);
        setLane(qIn[k], l, q[k * kWidth + l]);
        setLane(forcing.externalTorque[k], l, externalTorque[k * kWidth + l]);
      }
    }
    evaluateWith(model, forcing, pIn, qIn, pdotOut, qdotOut);
    for (int k = 0; k < kJointCount; ++k) {
      for (int l = 0; l < kWidth; ++l) {
        pdot[k * kWidth + l] = laneOf(pdotOut[k], l);
        qdot[k * kWidth + l] = laneOf(qdotOut[k], l);
      }
    }
  }

 private:
  // One evaluation by this stepper's kernel.
  void evaluateWith(const Model& model, const ForcingT<Lanes>& forcing, const Lanes* p,
                    const Lanes* q, Lanes* pdot, Lanes* qdot) {
    // The specialised evaluation declines angles that the fast table lookup cannot take.
    if (kernel_ == Kernel::kSpecialised && evaluateSpecialised(forcing, p, q, pdot, qdot)) return;
    evaluateDynamics(model, workspace_, forcing, p, q, pdot, qdot);
  }

  Kernel kernel_;
  WorkspaceT<Lanes> workspace_;
  ForcingT<Lanes> forcing_;  // the keys' forcing of each lane's last figure
  ForcingT<Lanes> pulled_;   // the same with the held figure's pull
};

class TreeStepperOfWidth final : public TreeStepper {
 public:
  explicit TreeStepperOfWidth(const TreeModel& model)
      : n_(model.count()),
        workspace_(n_),
        forcing_(n_),
        p_(static_cast<size_t>(n_)),
        q_(static_cast<size_t>(n_)),
        scratch_(static_cast<size_t>(8 * n_)) {}
  int lanes() const override { return kWidth; }

  void step(const TreeModel& model, const FigureBlock& figures, const ForcingFlags& flags,
            const HeldTreeFigure* held, int64_t first, int64_t last) override {
    const int64_t n = n_;
    for (int64_t batch = first; batch < last; batch += kWidth) {
      for (int l = 0; l < kWidth; ++l) {
        // A padding lane steps a copy of the batch's first figure; its result is dropped.
        const int64_t f = batch + l < last ? batch + l : batch;
        for (int64_t k = 0; k < n; ++k) {
          setLane(p_[k], l, figures.momenta[f * n + k]);
          setLane(q_[k], l, figures.angles[f * n + k]);
        }
        setTreeForcingOfLane(forcing_, l, model, flags, static_cast<int32_t>(f / figures.side),
                             static_cast<int32_t>(f % figures.side));
        if (held != nullptr && held->figure == f) addTreePullOfLane(forcing_, l, *held);
      }
      integrateTreeStep(n_, p_.data(), q_.data(), scratch_.data(),
                        [&](const Lanes* pIn, const Lanes* qIn, Lanes* pdot, Lanes* qdot) {
                          evaluateTree(model, workspace_, forcing_, pIn, qIn, pdot, qdot);
                        });
      for (int l = 0; l < kWidth && batch + l < last; ++l) {
        const int64_t f = batch + l;
        for (int64_t k = 0; k < n; ++k) {
          figures.momenta[f * n + k] = laneOf(p_[k], l);
          figures.angles[f * n + k] = laneOf(q_[k], l);
        }
      }
    }
  }

 private:
  int n_;
  TreeWorkspaceT<Lanes> workspace_;
  TreeForcingT<Lanes> forcing_;
  std::vector<Lanes> p_, q_, scratch_;
};

}  // namespace

// Called by the dispatch in batch.cpp, which owns the result.
FigureStepper* newFigureStepper(Kernel kernel) {
  return new Stepper(kernel);
}
TreeStepper* newTreeStepper(const TreeModel& model) {
  return new TreeStepperOfWidth(model);
}

FIGURES_ISA_END
