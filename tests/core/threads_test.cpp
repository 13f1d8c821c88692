// The stepping threads: how many the process may use, the same bits in any floating-point
// environment of the caller, and a pool that ends cleanly when threads cannot be started.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cfenv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "address_space.h"
#include "dynamics/time_step.h"
#include "figure_fixture.h"
#include "stepping/cpu_budget.h"
#include "stepping/stepping_pool.h"
#include "tests/test_folder.h"

// The pool's seam for the tests: a pause while it publishes each call.
struct SteppingPoolSeam {
  static void pauseWhilePublishing(void (*pause)()) { SteppingPool::betweenEndsAndClaims_ = pause; }
};

namespace {

TEST(CpuBudget, ReadsTheQuotaOfACpuMaxFile) {
  struct Case {
    const char* text;
    int cpus;
  };
  const Case cases[] = {
      {"max 100000\n", 0},
      {"100000 100000\n", 1},
      {"150000 100000", 2},
      {"50000 100000\n", 1},
      {"400000 100000\n", 4},
      {"200000 50000\n", 4},
      {"", 0},
      {"100000", 0},
      {"-1 100000", 0},
      {"100000 0", 0},
      {"abc 100000", 0},
      {"100000 100000 7", 0},
      {"100000x 100000", 0},
      {"9223372036854775807 100000", 1 << 20},  // the largest quota: no overflow, capped
      {"9223372036854775808 100000", 0},        // beyond a 64-bit integer: not a quota
  };
  for (const Case& c : cases) EXPECT_EQ(cpuMaxLimit(c.text), c.cpus) << '"' << c.text << '"';
}

// A cgroup tree in a temporary folder: the process in /outer/inner, quotas at either level.
class CgroupTree : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = testFolder() / "cgroup";
    std::filesystem::create_directories(root_ / "outer" / "inner");
    write("self", "12:cpu,cpuacct:/old\n0::/outer/inner\n");
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  void write(const std::string& file, const std::string& text) {
    std::ofstream(root_ / file) << text;
  }
  int limit() { return cgroupCpuLimit((root_ / "self").string(), root_.string()); }
  std::filesystem::path root_;
};

TEST_F(CgroupTree, TheSmallestQuotaOnTheWayToTheRootLimits) {
  EXPECT_EQ(limit(), 0);  // no cpu.max anywhere
  write("outer/inner/cpu.max", "max 100000\n");
  EXPECT_EQ(limit(), 0);
  write("outer/cpu.max", "300000 100000\n");
  EXPECT_EQ(limit(), 3);  // the parent's quota binds its children too
  write("outer/inner/cpu.max", "150000 100000\n");
  EXPECT_EQ(limit(), 2);
  write("outer/cpu.max", "100000 100000\n");
  EXPECT_EQ(limit(), 1);
  write("self", "0::/\n");
  EXPECT_EQ(limit(), 0);
  write("self", "12:cpu:/only-version-1\n");
  EXPECT_EQ(limit(), 0);
}

TEST(CpuBudget, AtLeastOneAndNoMoreThanTheAffinityMaskAllows) {
  const int cpus = allowedCpus();
  EXPECT_GE(cpus, 1);
  cpu_set_t mask;
  ASSERT_EQ(sched_getaffinity(0, sizeof mask, &mask), 0);
  EXPECT_LE(cpus, CPU_COUNT(&mask));
  // Confined to one processor (this thread, for the moment of the test), one.
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &mask)) {
      CPU_SET(cpu, &one);
      break;
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(allowedCpus(), 1);
  ASSERT_EQ(sched_setaffinity(0, sizeof mask, &mask), 0);
}

using PoolTest = FigureTest;

// A grid of figures in varied states.
struct Figures {
  explicit Figures(int count) : count(count), momenta(count * kJointCount), angles(momenta.size()) {
    for (int f = 0; f < count; ++f) {
      for (int k = 0; k < kJointCount; ++k) {
        angles[f * kJointCount + k] = 0.07 * ((f * 7 + k * 3) % 23) - 0.8;
        momenta[f * kJointCount + k] = 0.3 * ((f * 5 + k) % 11) - 1.5;
      }
    }
  }
  FigureBlock block() { return {momenta.data(), angles.data(), count, 7}; }
  int count;
  std::vector<double> momenta, angles;
};

TEST_F(PoolTest, StepsInTheDefaultEnvironmentAndGivesTheCallersBack) {
  // The reference: the one-figure path in the default environment.
  Figures reference(45);
  for (int call = 0; call < 5; ++call) {
    for (int f = 0; f < reference.count; ++f) {
      stepFigure(*model, *ws, *forcing, &reference.momenta[f * kJointCount],
                 &reference.angles[f * kJointCount], 0, 1, f / 7, f % 7);
    }
  }
  for (int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    for (int threads : {1, 2, 3}) {
      SCOPED_TRACE(testing::Message() << "rounding " << mode << ", " << threads << " threads");
      Figures figures(45);
      // The workers start in the caller's environment, as threads do: they must set their own.
      ASSERT_EQ(std::fesetround(mode), 0);
      SteppingPool pool(supportedWidths().back(), threads, Kernel::kSpecialised, 2, *figure);
      for (int call = 0; call < 5; ++call) pool.step(figures.block(), ForcingFlags{0, 1});
      const int after = std::fegetround();
      std::fesetround(FE_TONEAREST);
      EXPECT_EQ(after, mode);
      EXPECT_TRUE(figures.angles == reference.angles);
      EXPECT_TRUE(figures.momenta == reference.momenta);
    }
  }
}

// Pools ended at every moment of a worker's wait (spinning, going to sleep, asleep) end, every
// call of each having stepped every figure once: the one-figure path, as many times, gives the
// same bits. One that hangs ends the test as a failure.
TEST_F(PoolTest, PoolsEndWhateverTheirWorkersAreDoing) {
  alarm(120);
  Figures figures(30), reference(30);
  int calls = 0;
  for (int i = 0; i < 400; ++i) {
    // More threads than processors: some workers go to sleep as soon as a call is done.
    SteppingPool pool(2, 2 + i % 3, Kernel::kGeneric, 2, *figure);
    for (int call = 0; call < 1 + i % 3; ++call, ++calls)
      pool.step(figures.block(), ForcingFlags{0, 0});
    if (i % 4 == 0) std::this_thread::sleep_for(std::chrono::microseconds(150 + i % 100));
  }
  alarm(0);
  for (int call = 0; call < calls; ++call) {
    for (int f = 0; f < reference.count; ++f) {
      stepFigure(*model, *ws, *forcing, &reference.momenta[f * kJointCount],
                 &reference.angles[f * kJointCount], 0, 0, f / 7, f % 7);
    }
  }
  EXPECT_EQ(calls, 400 + 400 / 3 * 3);
  EXPECT_TRUE(figures.angles == reference.angles);
  EXPECT_TRUE(figures.momenta == reference.momenta);
}

// Calls with other figure counts each time, thousands of them on more threads than processors,
// step every figure of each call exactly once: the one-figure path, figure by figure, gives the
// same bits. A pause while each call is published holds the window where a late worker of the
// call before could read the new call's ends.
TEST_F(PoolTest, CallsOfChangingSizeStepEveryFigureOnce) {
  alarm(120);  // a pool that hangs ends the test as a failure, not at ctest's time limit
  constexpr int kCounts[] = {45, 3, 17, 45, 1, 30, 8, 44, 2, 45, 23};
  constexpr int kCalls = 2000;
  Figures reference(45), figures(45);
  for (int call = 0; call < kCalls; ++call) {
    const int count = kCounts[call % std::size(kCounts)];
    for (int f = 0; f < count; ++f) {
      stepFigure(*model, *ws, *forcing, &reference.momenta[f * kJointCount],
                 &reference.angles[f * kJointCount], 1, -1, f / 7, f % 7);
    }
  }
  SteppingPoolSeam::pauseWhilePublishing([] { std::this_thread::yield(); });
  {
    SteppingPool pool(1, 4, Kernel::kSpecialised, 2, *figure);
    for (int call = 0; call < kCalls; ++call) {
      FigureBlock block = figures.block();
      block.count = kCounts[call % std::size(kCounts)];
      pool.step(block, ForcingFlags{1, -1});
    }
  }
  SteppingPoolSeam::pauseWhilePublishing(nullptr);
  alarm(0);
  EXPECT_TRUE(figures.angles == reference.angles);
  EXPECT_TRUE(figures.momenta == reference.momenta);
}

// In a child process whose address space leaves room for a few dozen thread stacks only.
void stepWithThreadsBeyondTheLimit() {
  const rlimit limit = {512 << 20, 512 << 20};
  setrlimit(RLIMIT_AS, &limit);
  buildSineTable(kSineTableSize);
  const Model figure = humanoidModel();
  {
    // The figures first: the threads that start take what is left of the address space.
    Figures figures(400);
    SteppingPool pool(1, 200, Kernel::kSpecialised, 2, figure);
    pool.step(figures.block(), ForcingFlags{1, -1});
    std::fprintf(stderr, "%d of %d threads: %s\n", pool.threads(), pool.threadsAsked(),
                 pool.startFailure().c_str());
    if (pool.threads() == 200 || pool.startFailure().empty()) std::exit(2);
  }  // every started thread is stopped and joined
  std::exit(0);
}

TEST(PoolLimits, AThreadThatCannotStartLeavesAPoolThatStepsAndEnds) {
  if (const char* why = whyAddressSpaceLimitsFail()) GTEST_SKIP() << why;
  EXPECT_EXIT(stepWithThreadsBeyondTheLimit(), ::testing::ExitedWithCode(0),
              "[0-9]+ of 200 threads: .+");
}

}  // namespace
