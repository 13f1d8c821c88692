#include "app/stepping_pool.h"

#include <algorithm>
#include <cfenv>

namespace {

// Spins while value == old for a bounded number of checks, then sleeps until it changes.
template <class T>
T awaitChange(const std::atomic<T>& value, T old) {
  for (int spin = 0; spin < 4000; ++spin) {
    const T now = value.load(std::memory_order_acquire);
    if (now != old) return now;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
  value.wait(old, std::memory_order_acquire);
  return value.load(std::memory_order_acquire);
}

}  // namespace

SteppingPool::SteppingPool(int lanes, int threads, Kernel kernel) : lanes_(lanes) {
  for (int t = 0; t < threads; ++t) steppers_.push_back(makeFigureStepper(lanes, kernel));
  for (int t = 1; t < threads; ++t) workers_.emplace_back([this, t] { serve(t); });
}

SteppingPool::~SteppingPool() {
  if (workers_.empty()) return;
  stopping_ = true;
  generation_.fetch_add(1, std::memory_order_release);
  generation_.notify_all();
  workers_.clear();  // joins
}

void SteppingPool::step(const Model& model, const FigureBlock& figures, int32_t verticalMode,
                        int32_t horizontalDirection) {
  model_ = &model;
  figures_ = figures;
  verticalMode_ = verticalMode;
  horizontalDirection_ = horizontalDirection;
  if (workers_.empty()) {
    stepShare(0);
    return;
  }
  pending_.store(static_cast<int>(workers_.size()), std::memory_order_relaxed);
  generation_.fetch_add(1, std::memory_order_release);
  generation_.notify_all();
  stepShare(0);
  for (int left = pending_.load(std::memory_order_acquire); left != 0;) {
    left = awaitChange(pending_, left);
  }
}

void SteppingPool::stepShare(int thread) {
  // Whole batches per thread, so that only the very last batch is padded.
  const int64_t batches = (figures_.count + lanes_ - 1) / lanes_;
  const int64_t threads = static_cast<int64_t>(steppers_.size());
  const int64_t firstBatch = batches * thread / threads;
  const int64_t lastBatch = batches * (thread + 1) / threads;
  const int64_t first = firstBatch * lanes_;
  const int64_t last = std::min(lastBatch * lanes_, figures_.count);
  if (first < last) {
    steppers_[thread]->step(*model_, figures_, verticalMode_, horizontalDirection_, first, last);
  }
}

void SteppingPool::serve(int thread) {
  // The default floating-point environment: round to nearest, no traps, as on the main thread.
  std::fesetenv(FE_DFL_ENV);
  uint32_t seen = 0;  // the generation before the first call, however late this thread starts
  for (;;) {
    seen = awaitChange(generation_, seen);
    if (stopping_) return;
    stepShare(thread);
    if (pending_.fetch_sub(1, std::memory_order_acq_rel) == 1) pending_.notify_one();
  }
}
