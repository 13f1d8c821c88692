// The batched stepping for one lane width. The build compiles this file once per instruction
// set, with FIGURES_LANES the width and FIGURES_ISA the namespace of that compilation.
#include <cmath>
#include <cstring>

#include "dynamics/evaluation.h"
#include "dynamics/time_step.h"
#include "numerics/simd.h"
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

class StepperOfWidth final : public Stepper {
 public:
  // derived: the index of the model's derived kernel, or -1 for the data path.
  StepperOfWidth(const Model& model, int derived)
      : n_(model.count()),
        derived_(derived),
        workspace_(n_),
        forcing_(n_),
        p_(static_cast<size_t>(n_)),
        q_(static_cast<size_t>(n_)),
        pdot_(static_cast<size_t>(n_)),
        qdot_(static_cast<size_t>(n_)),
        scratch_(static_cast<size_t>(kStepScratchPerJoint * n_)) {}
  int lanes() const override { return kWidth; }
  Kernel kernel() const override { return derived_ >= 0 ? Kernel::kSpecialised : Kernel::kGeneric; }
  int64_t derivedEvaluations() const override { return derivedEvaluations_; }

  void step(const Model& model, const FigureBlock& figures, const KeyTorques& keys,
            const HeldFigure* held, int64_t first, int64_t last) override {
    if (model.count() != n_) refuseDataOfAnotherModel("a stepper", static_cast<size_t>(n_), model);
    const int64_t n = n_;
    for (int64_t batch = first; batch < last; batch += kWidth) {
      // A padding lane steps a copy of the batch's first figure; its result is dropped. (A
      // figure at rest would have zero momenta, whose quotients the derived evaluation cannot
      // show exact from reciprocals: the whole batch would take the data path.)
      int32_t columns[kWidth], rows[kWidth];
      int64_t offset[kWidth];  // of each lane's row from the batch's first
      for (int l = 0; l < kWidth; ++l) {
        const int64_t f = batch + l < last ? batch + l : batch;
        columns[l] = static_cast<int32_t>(f / figures.side);
        rows[l] = static_cast<int32_t>(f % figures.side);
        offset[l] = (f - batch) * n;
      }
      packRows(figures.momenta + batch * n, offset, p_.data());
      packRows(figures.angles + batch * n, offset, q_.data());
      setForcingOfBatch(forcing_, keys, model.gridDampingScale, columns, rows);
      // The held figure's pull, in its own lane alone.
      if (held != nullptr && held->figure >= batch && held->figure < last) {
        addPullOfLane(forcing_, static_cast<int>(held->figure - batch), *held, model);
      }
      stepModel(model, p_.data(), q_.data(), scratch_.data(),
                [&](const Lanes* pIn, const Lanes* qIn, Lanes* pdot, Lanes* qdot) {
                  evaluateWith(model, pIn, qIn, pdot, qdot);
                });
      for (int l = 0; l < kWidth && batch + l < last; ++l) {
        const int64_t f = batch + l;
        if (figures.stopped != nullptr && !keepsRunning(l, figures.stopped[f])) continue;
        for (int64_t k = 0; k < n; ++k) {
          figures.momenta[f * n + k] = laneOf(p_[k], l);
          figures.angles[f * n + k] = laneOf(q_[k], l);
        }
      }
    }
  }

  void evaluate(const Model& model, const double* p, const double* q, const double* gridDamping,
                const double* externalTorque, double* pdot, double* qdot) override {
    // Lane-major arrays are the packs' own layout: joint k's pack is elements k * kWidth on.
    const size_t bytes = static_cast<size_t>(n_) * sizeof(Lanes);
    std::memcpy(static_cast<void*>(p_.data()), p, bytes);
    std::memcpy(static_cast<void*>(q_.data()), q, bytes);
    std::memcpy(static_cast<void*>(forcing_.externalTorque.data()), externalTorque, bytes);
    std::memcpy(static_cast<void*>(&forcing_.gridDamping), gridDamping, sizeof(Lanes));
    evaluateWith(model, p_.data(), q_.data(), pdot_.data(), qdot_.data());
    std::memcpy(pdot, static_cast<const void*>(pdot_.data()), bytes);
    std::memcpy(qdot, static_cast<const void*>(qdot_.data()), bytes);
  }

 private:
  // Whether lane l's new state may be written: its figure still runs and every value is finite;
  // else its figure is stopped where it was.
  bool keepsRunning(int l, uint8_t& stopped) const {
    if (stopped != 0) return false;
    for (int k = 0; k < n_; ++k) {
      if (!std::isfinite(laneOf(p_[k], l)) || !std::isfinite(laneOf(q_[k], l))) {
        stopped = 1;
        return false;
      }
    }
    return true;
  }

  // Joint k of every lane's row into pack k: lane l's row starts offset[l] doubles after rows.
  // One gather a joint where the lanes are packs (offsets below kWidth rows of at most
  // kMostBodies joints fit 32 bits).
  void packRows(const double* rows, const int64_t* offset, Lanes* packs) const {
#if FIGURES_LANES == 1
    for (int k = 0; k < n_; ++k) packs[k] = rows[offset[0] + k];
#else
    IndexPack<kWidth> index;
    for (int l = 0; l < kWidth; ++l) index[l] = static_cast<int32_t>(offset[l]);
    for (int k = 0; k < n_; ++k) packs[k] = gatherLanes<Lanes>(rows + k, index);
#endif
  }

  // One evaluation with this stepper's forcing: the derived kernel where it takes the inputs
  // (it declines angles that the fast table lookup cannot take), else the data path.
  void evaluateWith(const Model& model, const Lanes* p, const Lanes* q, Lanes* pdot, Lanes* qdot) {
    if (derived_ >= 0 && evaluateDerived(derived_, forcing_, p, q, pdot, qdot)) {
      ++derivedEvaluations_;
      return;
    }
    evaluateDynamics(model, workspace_, forcing_, p, q, pdot, qdot);
  }

  int n_;
  int derived_;  // the model's derived kernel, or -1
  int64_t derivedEvaluations_ = 0;
  WorkspaceT<Lanes> workspace_;
  ForcingT<Lanes> forcing_;  // the keys' forcing of each lane's figure, and a pull
  std::vector<Lanes> p_, q_, pdot_, qdot_, scratch_;
};

}  // namespace

// Called by the dispatch in batch.cpp, which owns the result.
Stepper* newStepper(const Model& model, int derived) {
  return new StepperOfWidth(model, derived);
}

FIGURES_ISA_END
