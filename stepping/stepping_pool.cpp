#include "stepping/stepping_pool.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cfenv>
#include <chrono>
#include <system_error>

#include "numerics/simd.h"

namespace {

// How long a thread that waits for work spins before it sleeps in the kernel: an idle call
// lasts tens of microseconds, about what a sleeping thread takes to wake, and the calls of a
// run follow each other closely.
constexpr auto kSpinTime = std::chrono::microseconds(200);

// Spins until done() or kSpinTime has passed; true if done(). Every few spins it offers the
// processor to any other thread that is ready to run, so a spinning thread never keeps the one
// that would end the wait (a worker holding a batch, the caller) from running.
template <typename Done>
bool spinUntil(Done&& done) {
  const auto deadline = std::chrono::steady_clock::now() + kSpinTime;
  for (int spin = 1;; ++spin) {
    if (done()) return true;
    spinPause();
    if (spin % 64 == 0) {
      if (std::chrono::steady_clock::now() > deadline) return done();
      std::this_thread::yield();
    }
  }
}

// The next batch of a share closed to claims.
constexpr uint32_t kClosed = 0xFFFFFFFF;

uint64_t claimWord(uint32_t generation, uint32_t next) {
  return static_cast<uint64_t>(generation) << 32 | next;
}

}  // namespace

SteppingPool::ThreadSteppers::ThreadSteppers(int lanes, Kernel kernel, const Model& model) {
  for (int i = 0; i < 4; ++i) {
    if ((1 << i) <= lanes && lanesSupported(1 << i)) {
      byWidth[i] = makeStepper(1 << i, model, kernel);
    }
  }
}

Stepper* SteppingPool::ThreadSteppers::full() const {
  for (int i = 3;; --i) {
    if (byWidth[i]) return byWidth[i].get();
  }
}

Stepper& SteppingPool::ThreadSteppers::holding(int64_t figures) const {
  for (const auto& stepper : byWidth) {
    if (stepper && stepper->lanes() >= figures) return *stepper;
  }
  return *full();
}

SteppingPool::SteppingPool(int lanes, int threads, Kernel kernel, int cpus, const Model& model)
    : lanes_(lanes),
      threadsAsked_(threads),
      maxSpinners_(std::max(cpus, 1) - 1),
      shares_(std::make_unique<Share[]>(static_cast<size_t>(std::max(threads, 1)))),
      model_(&model),
      keys_(model.count()),
      pull_(std::make_unique<PullScratch>(model)),
      heldFigure_(model.count()) {
  steppers_.emplace_back(lanes, kernel, model);
  try {
    steppers_.reserve(static_cast<size_t>(threads));
    workers_.reserve(static_cast<size_t>(threads - 1));
    for (int t = 1; t < threads; ++t) {
      steppers_.emplace_back(lanes, kernel, model);
      workers_.emplace_back([this, t] { serve(t); });
    }
  } catch (const std::system_error& e) {
    startFailure_ = e.what();
  } catch (const std::bad_alloc&) {
    startFailure_ = "out of memory";
  }
  // A stepper made for a thread that did not start.
  steppers_.erase(steppers_.begin() + static_cast<std::ptrdiff_t>(workers_.size()) + 1,
                  steppers_.end());
}

SteppingPool::~SteppingPool() {
  stopping_.store(true);
  generation_.fetch_add(1);
  wakeups_.fetch_add(1);
  wakeups_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

int64_t SteppingPool::derivedEvaluations() const {
  int64_t sum = 0;
  for (const ThreadSteppers& steppers : steppers_) {
    for (const auto& stepper : steppers.byWidth) {
      if (stepper) sum += stepper->derivedEvaluations();
    }
  }
  return sum;
}

void SteppingPool::step(const FigureBlock& figures, const ForcingFlags& flags,
                        const HeldPoint* held) {
  held_ = nullptr;
  if (held != nullptr) {
    pullOf(*model_, *pull_, figures, *held, heldFigure_);
    held_ = &heldFigure_;
  }
  findKeyTorques(*model_, flags, keys_);
  run(figures);
}

void SteppingPool::run(const FigureBlock& figures) {
  // Every batch is stepped in the default environment, whichever thread takes it.
  std::fenv_t callers;
  std::fegetenv(&callers);
  std::fesetenv(FE_DFL_ENV);

  figures_ = figures;
  batchCount_ = static_cast<int32_t>((figures.count + lanes_ - 1) / lanes_);
  const uint32_t generation = generation_.load(std::memory_order_relaxed) + 1;
  completed_.store(0, std::memory_order_relaxed);
  const int threads = this->threads();
  // First every share is closed to the calls before this one: a worker still finishing one of
  // them can then claim nothing, whatever ends it reads (its claim word has changed). Then the
  // ends, then the shares open, each store ordered after the ones before it.
  for (int t = 0; t < threads; ++t) {
    shares_[t].claim.store(claimWord(generation, kClosed), std::memory_order_release);
  }
  for (int t = 0; t < threads; ++t) {
    shares_[t].end.store(static_cast<int32_t>(int64_t{batchCount_} * (t + 1) / threads),
                         std::memory_order_release);
  }
  if (betweenEndsAndClaims_ != nullptr) betweenEndsAndClaims_();
  for (int t = 0; t < threads; ++t) {
    const int64_t begin = int64_t{batchCount_} * t / threads;
    shares_[t].claim.store(claimWord(generation, static_cast<uint32_t>(begin)),
                           std::memory_order_release);
  }
  if (!workers_.empty()) {
    generation_.store(generation);
    wakeHelpers();
  } else {
    generation_.store(generation, std::memory_order_relaxed);
  }

  runBatches(0, generation);
  // The batches that others claimed: wait for them, spinning briefly, then sleeping.
  const auto allDone = [&] { return completed_.load(std::memory_order_acquire) == batchCount_; };
  if (!spinUntil(allDone)) {
    callerAsleep_.store(true);
    for (int32_t done = completed_.load(); done != batchCount_; done = completed_.load()) {
      completed_.wait(done);
    }
    callerAsleep_.store(false);
  }
  std::fesetenv(&callers);
}

// Wakes sleeping workers while fewer threads are ready for the call than there are processors
// for them: waking more would only make them take turns on the same processors. A worker about
// to sleep that this misses takes no part in this call; the next one wakes it.
void SteppingPool::wakeHelpers() {
  const int wake = std::min(maxSpinners_ - spinners_.load(), sleepers_.load());
  if (wake <= 0) return;
  wakeups_.fetch_add(1);
  for (int i = 0; i < wake; ++i) wakeups_.notify_one();
}

// Claims the next batch of share for the call of the given generation; false when the share
// has none left or the call is over.
bool SteppingPool::claimBatch(Share& share, uint32_t generation, int32_t& batch) {
  uint64_t word = share.claim.load(std::memory_order_acquire);
  do {
    if (static_cast<uint32_t>(word >> 32) != generation) return false;
    const uint32_t next = static_cast<uint32_t>(word);
    if (next == kClosed) return false;
    batch = static_cast<int32_t>(next);
    if (batch >= share.end.load(std::memory_order_acquire)) return false;
  } while (!share.claim.compare_exchange_weak(word, word + 1, std::memory_order_acquire));
  return true;
}

// Steps batches of the call until none is left to claim: this thread's own share first, then
// what is left of the others, one after the other.
void SteppingPool::runBatches(int thread, uint32_t generation) {
  const ThreadSteppers& steppers = steppers_[static_cast<size_t>(thread)];
  const int threads = this->threads();
  int32_t done = 0;
  for (int i = 0; i < threads; ++i) {
    Share& share = shares_[(thread + i) % threads];
    for (int32_t batch; claimBatch(share, generation, batch); ++done) {
      // The job stays as published until every claimed batch is done.
      const int64_t first = int64_t{batch} * lanes_;
      const int64_t last = std::min(first + lanes_, figures_.count);
      steppers.holding(last - first).step(*model_, figures_, keys_, held_, first, last);
    }
  }
  // Counted once per thread and call rather than per batch: the count is shared by all. The job
  // is read before the count: once every batch counts as done, the caller may publish the next.
  if (done == 0) return;
  const int32_t batches = batchCount_;
  if (completed_.fetch_add(done) + done == batches && callerAsleep_.load()) {
    completed_.notify_one();
  }
}

// Waits for a generation other than seen: spinning, if fewer threads spin than there are
// processors beside the caller's, until one comes or the spin has lasted; otherwise asleep
// until the caller wakes it for a call (or the pool ends). A sleeping worker is not woken by
// every call, only when a processor is free for it: on a machine with fewer processors than
// threads the extra ones sleep instead of taking turns with those that step.
uint32_t SteppingPool::awaitCall(uint32_t seen) {
  uint32_t now = seen;
  // Sequentially consistent, like the counts: a caller that saw this thread among the spinners
  // has published its call before this load.
  const auto changed = [&] {
    now = generation_.load();
    return now != seen;
  };
  if (spinners_.fetch_add(1) < maxSpinners_) {
    const bool arrived = spinUntil(changed);
    spinners_.fetch_sub(1);
    if (arrived) return now;
  } else {
    spinners_.fetch_sub(1);
  }
  // The end of the pool changes the ticket after it sets stopping_: a ticket taken after that
  // change sees stopping_.
  const uint32_t ticket = wakeups_.load();
  sleepers_.fetch_add(1);
  while (wakeups_.load() == ticket && !stopping_.load()) wakeups_.wait(ticket);
  sleepers_.fetch_sub(1);
  return generation_.load();
}

void SteppingPool::serve(int thread) {
  // Signals are the calling thread's to take: one that arrived here would end the process
  // while the caller holds it off (as it does while it writes the dump).
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  // The default floating-point environment: round to nearest, no traps.
  std::fesetenv(FE_DFL_ENV);
  uint32_t seen = 0;  // the generation before the first call, however late this thread starts
  for (;;) {
    seen = awaitCall(seen);
    if (stopping_.load()) return;
    runBatches(thread, seen);
  }
}
