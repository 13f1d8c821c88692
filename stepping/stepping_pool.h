// The threads that step the figures: a fixed set started once, each with its own stepper
// (workspace and forcing), the calling thread among them. The batches of a call are claimed
// one at a time from a shared counter, by the caller as by the workers, so a worker that is
// not running when a call comes simply takes no part in it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "stepping/batch.h"
#include "stepping/held_pull.h"

class SteppingPool {
 public:
  // lanes must be supported (lanesSupported); threads is at least 1; kernel the one asked for
  // (the derived one is used where the model has one). A thread that cannot be started is left
  // out: the pool steps on the threads it has, and startFailure says why. cpus is how many
  // processors the threads may share (allowedCpus): no more than that many ever wait for work
  // by spinning. model: what the pool steps, each thread's steppers sized from it once; it
  // outlives the pool.
  SteppingPool(int lanes, int threads, Kernel kernel, int cpus, const Model& model);
  ~SteppingPool();
  SteppingPool(const SteppingPool&) = delete;
  SteppingPool& operator=(const SteppingPool&) = delete;

  int lanes() const { return lanes_; }
  // The threads that step, the caller included; fewer than asked for if some could not start.
  int threads() const { return static_cast<int>(workers_.size()) + 1; }
  Kernel kernel() const { return steppers_.front().full()->kernel(); }
  // The evaluations that the derived kernel took, over every thread's steppers.
  int64_t derivedEvaluations() const;
  int threadsAsked() const { return threadsAsked_; }
  // Empty, or why the threads beyond threads() could not be started.
  const std::string& startFailure() const { return startFailure_; }

  // Advances every figure of the block (rows of the model's count() joints) by one time step
  // with the keys' flags and, where a figure is held (held not null), its pull from its state
  // now (pullOf, stepping/held_pull.h), in the default floating-point environment whatever
  // the caller's (which is restored); returns when every batch is done. Any block, of any size,
  // on every call.
  void step(const FigureBlock& figures, const ForcingFlags& flags, const HeldPoint* held = nullptr);

  // What the last step applied, for the instruments: the keys' torques, and the held figure's
  // pull (its figure -1 when nobody held one).
  const KeyTorques& keyTorques() const { return keys_; }
  const HeldFigure& heldFigure() const { return heldFigure_; }

 private:
  // The tests' seam (SteppingPoolSeam, defined by the tests): called by step while it publishes
  // a call, after the shares' ends are stored and before they open, where a pause would let a
  // late worker of the call before read them.
  friend struct SteppingPoolSeam;
  static inline void (*betweenEndsAndClaims_)() = nullptr;

  // A call is published as a new generation_. Its batches are split into one contiguous share
  // per thread; a thread claims the batches of its own share first, so that a figure's numbers
  // tend to stay in one processor's cache, then those left in the other shares. A share's claim
  // word holds the call's generation in its high 32 bits and the next unclaimed batch in its
  // low 32 bits, so a worker that wakes late cannot claim a batch of a later call. Each batch
  // done counts in completed_; the caller waits until all are.
  struct alignas(64) Share {
    std::atomic<uint64_t> claim{0};
    std::atomic<int32_t> end{0};  // one past the share's last batch
  };

  void run(const FigureBlock& figures);
  void serve(int thread);
  uint32_t awaitCall(uint32_t seen);
  void runBatches(int thread, uint32_t generation);
  bool claimBatch(Share& share, uint32_t generation, int32_t& batch);
  void wakeHelpers();

  int lanes_;
  int threadsAsked_;
  int maxSpinners_;  // workers that may spin while waiting: the processors beside the caller's
  // The steppers of one thread, one per supported width up to the pool's: a last batch with
  // fewer figures than lanes runs at the narrowest width that holds them, which costs less.
  struct ThreadSteppers {
    std::unique_ptr<Stepper> byWidth[4];  // 1, 2, 4 and 8 lanes
    ThreadSteppers(int lanes, Kernel kernel, const Model& model);
    Stepper* full() const;
    Stepper& holding(int64_t figures) const;
  };
  std::vector<ThreadSteppers> steppers_;  // one per thread; [0] the caller's
  std::string startFailure_;

  std::unique_ptr<Share[]> shares_;
  alignas(64) std::atomic<uint32_t> generation_{0};
  alignas(64) std::atomic<int32_t> completed_{0};
  std::atomic<bool> callerAsleep_{false};  // waiting for completed_ in the kernel
  int32_t batchCount_ = 0;                 // of the current call, like the job below
  alignas(64) std::atomic<int> spinners_{0};
  std::atomic<int> sleepers_{0};
  std::atomic<uint32_t> wakeups_{0};  // sleeping workers wait for it to change
  std::atomic<bool> stopping_{false};
  // The job of the current call, written before it is published and read only by a thread that
  // holds a claimed batch of it.
  const Model* model_;
  FigureBlock figures_{};
  KeyTorques keys_;  // the torques of the keys' flags of the last call, sized once
  std::vector<std::thread> workers_;
  // The pull: its scratch and the held figure's torques, sized once; held_ is the call's (null:
  // nobody holds a figure).
  std::unique_ptr<PullScratch> pull_;
  HeldFigure heldFigure_;
  const HeldFigure* held_ = nullptr;
};
