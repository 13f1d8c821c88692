// The threads that step the figures: a fixed set started once, each with its own stepper
// (workspace and forcing), the calling thread among them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "dynamics/batch.h"

class SteppingPool {
 public:
  // lanes must be supported (lanesSupported); threads is at least 1; kernel as chooseKernel
  // gave it for the model in use.
  SteppingPool(int lanes, int threads, Kernel kernel = Kernel::kGeneric);
  ~SteppingPool();
  SteppingPool(const SteppingPool&) = delete;
  SteppingPool& operator=(const SteppingPool&) = delete;

  int lanes() const { return lanes_; }
  int threads() const { return static_cast<int>(steppers_.size()); }
  Kernel kernel() const { return steppers_.front()->kernel(); }

  // Advances every figure of the block by one time step with the given flags. The batches
  // are split into one contiguous share per thread; returns when all shares are done.
  void step(const Model& model, const FigureBlock& figures, int32_t verticalMode,
            int32_t horizontalDirection);

 private:
  void stepShare(int thread);
  void serve(int thread);

  int lanes_;
  std::vector<std::unique_ptr<FigureStepper>> steppers_;
  // A call is published by bumping generation_; each worker counts pending_ down when its
  // share is done. Both are waited on by spinning briefly, then sleeping in the kernel: an
  // idle call lasts tens of microseconds, about what a sleeping thread takes to wake.
  std::atomic<uint32_t> generation_{0};
  std::atomic<int> pending_{0};
  bool stopping_ = false;
  // The job of the current call, written before generation_ is bumped.
  const Model* model_ = nullptr;
  FigureBlock figures_{};
  int32_t verticalMode_ = 0;
  int32_t horizontalDirection_ = 0;
  std::vector<std::jthread> workers_;  // last: started after everything they read
};
