// The batched stepping for one lane width. The build compiles this file once per instruction
// set, with FIGURES_LANES the width and FIGURES_ISA the namespace of that compilation.
#include "dynamics/time_step.h"
#include "dynamics/tree_evaluation.h"
#include "stepping/batch.h"
#include "stepping/derived_kernels.h"

#ifndef FIGURES_ISA
#error "compiled only as one of the instruction-set kernels"
#endif

FIGURES_ISA_BEGIN

namespace {

using Lanes = std::conditional_t<FIGURES_LANES == 1, double, Pack<FIGURES_LANES>>;
constexpr int kWidth = kLanes<Lanes>;
static_assert(kWidth == FIGURES_LANES);

class TreeStepperOfWidth final : public TreeStepper {
 public:
  // derived: the index of the model's derived kernel, or -1 for the data path.
  TreeStepperOfWidth(const TreeModel& model, int derived)
      : n_(model.count()),
        derived_(derived >= 0 ? kDerivedEvaluations<Lanes>[derived] : nullptr),
        workspace_(n_),
        forcing_(n_),
        p_(static_cast<size_t>(n_)),
        q_(static_cast<size_t>(n_)),
        pdot_(static_cast<size_t>(n_)),
        qdot_(static_cast<size_t>(n_)),
        scratch_(static_cast<size_t>(8 * n_)) {}
  int lanes() const override { return kWidth; }
  Kernel kernel() const override { return derived_ ? Kernel::kSpecialised : Kernel::kGeneric; }
  int64_t derivedEvaluations() const override { return derivedEvaluations_; }

  void step(const TreeModel& model, const FigureBlock& figures, const ForcingFlags& flags,
            const HeldTreeFigure* held, int64_t first, int64_t last) override {
    const int64_t n = n_;
    for (int64_t batch = first; batch < last; batch += kWidth) {
      for (int l = 0; l < kWidth; ++l) {
        // A padding lane steps a copy of the batch's first figure; its result is dropped. (A
        // figure at rest would have zero momenta, whose quotients the derived evaluation
        // cannot show exact from reciprocals: the whole batch would take the data path.)
        const int64_t f = batch + l < last ? batch + l : batch;
        for (int64_t k = 0; k < n; ++k) {
          setLane(p_[k], l, figures.momenta[f * n + k]);
          setLane(q_[k], l, figures.angles[f * n + k]);
        }
        setTreeForcingOfLane(forcing_, l, model, flags, static_cast<int32_t>(f / figures.side),
                             static_cast<int32_t>(f % figures.side));
        if (held != nullptr && held->figure == f && batch + l < last) {
          addTreePullOfLane(forcing_, l, *held);
        }
      }
      integrateTreeStep(n_, p_.data(), q_.data(), scratch_.data(),
                        [&](const Lanes* pIn, const Lanes* qIn, Lanes* pdot, Lanes* qdot) {
                          evaluateWith(model, pIn, qIn, pdot, qdot);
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

  void evaluate(const TreeModel& model, const double* p, const double* q, const double* gridDamping,
                const double* externalTorque, double* pdot, double* qdot) override {
    for (int l = 0; l < kWidth; ++l) {
      setLane(forcing_.gridDamping, l, gridDamping[l]);
      for (int k = 0; k < n_; ++k) {
        setLane(p_[k], l, p[k * kWidth + l]);
        setLane(q_[k], l, q[k * kWidth + l]);
        setLane(forcing_.externalTorque[k], l, externalTorque[k * kWidth + l]);
      }
    }
    evaluateWith(model, p_.data(), q_.data(), pdot_.data(), qdot_.data());
    for (int k = 0; k < n_; ++k) {
      for (int l = 0; l < kWidth; ++l) {
        pdot[k * kWidth + l] = laneOf(pdot_[k], l);
        qdot[k * kWidth + l] = laneOf(qdot_[k], l);
      }
    }
  }

 private:
  // One evaluation with this stepper's forcing: the derived kernel where it takes the inputs
  // (it declines angles that the fast table lookup cannot take), else the data path.
  void evaluateWith(const TreeModel& model, const Lanes* p, const Lanes* q, Lanes* pdot,
                    Lanes* qdot) {
    if (derived_ != nullptr && derived_(forcing_, p, q, pdot, qdot)) {
      ++derivedEvaluations_;
      return;
    }
    evaluateTree(model, workspace_, forcing_, p, q, pdot, qdot);
  }

  int n_;
  DerivedEvaluation<Lanes> derived_;
  int64_t derivedEvaluations_ = 0;
  TreeWorkspaceT<Lanes> workspace_;
  TreeForcingT<Lanes> forcing_;  // the keys' forcing of each lane's figure, and a pull
  std::vector<Lanes> p_, q_, pdot_, qdot_, scratch_;
};

}  // namespace

// Called by the dispatch in batch.cpp, which owns the result.
TreeStepper* newTreeStepper(const TreeModel& model, int derived) {
  return new TreeStepperOfWidth(model, derived);
}

FIGURES_ISA_END
