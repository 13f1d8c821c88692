// Speed of the table lookup, the two recursions, one figure step, the batched evaluation at
// every lane width, and one idle call at every width and thread count; beside them the peer
// engine (MuJoCo) on the same figure where it is installed, and the ratios of the two.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/cpu_budget.h"
#include "app/simulation.h"
#include "dynamics/batch.h"
#include "dynamics/evaluation.h"
#include "dynamics/momenta.h"
#include "dynamics/time_step.h"
#include "spatial/sine_table.h"
#ifdef FIGURES_PEER_MODEL
#include "peer/peer_figure.h"
#endif

namespace {

// A figure in motion: angles and momenta away from the rest state.
struct MovingFigure {
  double q[kJointCount], p[kJointCount], qdot[kJointCount];
  MovingFigure() {
    for (int k = 0; k < kJointCount; ++k) {
      q[k] = 0.3 * k - 1.57;
      qdot[k] = 0.1 * (k % 5) - 0.2;
      p[k] = 0.05 * k - 0.3;
    }
  }
};

// Wall-clock nanoseconds since start, per item.
double nanosecondsPer(std::chrono::steady_clock::time_point start, int64_t items) {
  const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count() / static_cast<double>(items);
}

const Model& model() {
  static const Model* m = [] {
    auto* built = new Model;
    buildModel(*built);
    return built;
  }();
  return *m;
}

void BM_tableSin(benchmark::State& state) {
  buildSineTable(kSineTableSize);
  double x = -7.0, sum = 0.0;
  for (auto _ : state) {
    sum += tableSin(x);
    x += 0.001;
    if (x > 7.0) x = -7.0;
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_tableSin);

void BM_computeMomenta(benchmark::State& state) {
  const auto ws = std::make_unique<Workspace>();
  MovingFigure fig;
  for (auto _ : state) {
    computeMomenta(model(), *ws, fig.p, fig.q, fig.qdot);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_computeMomenta);

void BM_evaluateDynamics(benchmark::State& state) {
  const auto ws = std::make_unique<Workspace>();
  Forcing forcing;
  MovingFigure fig;
  double pdot[kJointCount], qdot[kJointCount];
  for (auto _ : state) {
    evaluateDynamics(model(), *ws, forcing, fig.p, fig.q, pdot, qdot);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_evaluateDynamics);

void BM_stepFigure(benchmark::State& state) {
  const auto ws = std::make_unique<Workspace>();
  Forcing forcing;
  MovingFigure fig;
  for (auto _ : state) {
    stepFigure(model(), *ws, forcing, fig.p, fig.q, 0, 1, 4, 7);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_stepFigure);

// One evaluation of a batch of W figures; the counter gives the time per figure.
void BM_evaluateLanes(benchmark::State& state) {
  const int lanes = static_cast<int>(state.range(0));
  if (!lanesSupported(lanes)) {
    state.SkipWithError("lane width not supported by this processor");
    return;
  }
  const auto stepper = makeFigureStepper(lanes, static_cast<Kernel>(state.range(1)));
  MovingFigure fig;
  std::vector<double> p(kJointCount * lanes), q(p.size()), torque(p.size(), 0.0);
  std::vector<double> pdot(p.size()), qdot(p.size()), damping(lanes, 3.0);
  for (int k = 0; k < kJointCount; ++k) {
    for (int l = 0; l < lanes; ++l) {
      p[k * lanes + l] = fig.p[k] + 0.01 * l;
      q[k * lanes + l] = fig.q[k] - 0.01 * l;
    }
  }
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    stepper->evaluate(model(), p.data(), q.data(), damping.data(), torque.data(), pdot.data(),
                      qdot.data());
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_figure"] = nanosecondsPer(start, state.iterations() * lanes);
}
// kernel 0: generic, 1: specialised.
BENCHMARK(BM_evaluateLanes)->ArgNames({"lanes", "kernel"})->ArgsProduct({{1, 2, 4, 8}, {0, 1}});

// One idle call of a grid of side by side figures: lanes, threads, side.
void BM_idleCall(benchmark::State& state) {
  const int lanes = static_cast<int>(state.range(0));
  if (!lanesSupported(lanes)) {
    state.SkipWithError("lane width not supported by this processor");
    return;
  }
  SteppingOptions options;
  options.lanes = lanes;
  options.threads = static_cast<int>(state.range(1));
  options.side = static_cast<int32_t>(state.range(2));
  options.kernel = static_cast<Kernel>(state.range(3));
  const auto sim = std::make_unique<Simulation>(options);
  initialiseFigures(*sim);
  sim->forcing.horizontalDirection = 1;
  std::ostream silent(nullptr);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) idleStep(*sim, silent, clockMillis);
  state.counters["ns_per_figure_step"] =
      nanosecondsPer(start, state.iterations() * sim->grid.count);
}
// The window's hundred figures at every width on one thread and on two, with either kernel.
BENCHMARK(BM_idleCall)
    ->ArgNames({"lanes", "threads", "side", "kernel"})
    ->ArgsProduct({{1, 2, 4, 8}, {1, 2}, {10}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// Scaling with the number of figures, on one thread and on every processor this process may
// use, at the widest width.
void scalingArgs(benchmark::internal::Benchmark* b) {
  const int threads = allowedCpus();
  b->ArgNames({"lanes", "threads", "side", "kernel"});
  for (int side : {10, 30, 100, 300}) {
    b->Args({widestLanes(), 1, side, 1});
    if (threads > 1) b->Args({widestLanes(), threads, side, 1});
  }
}
BENCHMARK(BM_idleCall)->Name("BM_scaling")->Apply(scalingArgs)->Unit(benchmark::kMillisecond);

#ifdef FIGURES_PEER_MODEL
// The peer engine's forward dynamics of the same figure, in the same moving state.
void BM_peerForward(benchmark::State& state) {
  PeerFigure peer(FIGURES_PEER_MODEL);
  MovingFigure fig;
  for (int k = 0; k < kJointCount; ++k) {
    peer.data->qpos[k] = fig.q[k];
    peer.data->qvel[k] = fig.qdot[k];
  }
  for (auto _ : state) {
    mj_forward(peer.model, peer.data);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_peerForward);

// One step of the hundred figures in the peer engine: a model of 100 copies, one RK4 step of
// 0.0105 s (four evaluations; ours takes three per figure).
void BM_peerStep100(benchmark::State& state) {
  PeerFigure peer(FIGURES_PEER_MODEL, kFigureCount);
  for (int f = 0; f < kFigureCount; ++f) peer.data->qpos[f * kJointCount] = -1.57;
  for (auto _ : state) mj_step(peer.model, peer.data);
}
BENCHMARK(BM_peerStep100)->Unit(benchmark::kMicrosecond);
#endif

// Keeps the console output and remembers each benchmark's time per iteration (the median
// where there are repetitions), for the ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Aggregate && !median) continue;
      const double ns =
          run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
      std::string name = run.run_name.str();
      if (median || !nanoseconds.contains(name)) nanoseconds[name] = ns;
    }
  }
  std::map<std::string, double> nanoseconds;
};

void printRatio(const RatioReporter& r, const std::string& what, const std::string& ours,
                const std::string& theirs, double oursPerTheirs = 1.0) {
  const auto a = r.nanoseconds.find(ours), b = r.nanoseconds.find(theirs);
  if (a == r.nanoseconds.end() || b == r.nanoseconds.end()) return;
  std::printf("  %-64s %6.1fx\n", what.c_str(), b->second / (a->second * oursPerTheirs));
}

}  // namespace

int main(int argc, char** argv) {
  // Another output format than the console's: as asked, without the ratios.
  bool console = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--benchmark_format=", 0) == 0 && arg != "--benchmark_format=console") {
      console = false;
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!console) {
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const std::string widest = std::to_string(widestLanes());
  std::printf("\nRatios, measured in this run (the slower time / the faster; more is better):\n");
  printRatio(reporter, "specialised over generic, evaluation of " + widest + " lanes",
             "BM_evaluateLanes/lanes:" + widest + "/kernel:1",
             "BM_evaluateLanes/lanes:" + widest + "/kernel:0");
  for (const char* threads : {"1", "2"}) {
    const std::string idle = "BM_idleCall/lanes:" + widest + "/threads:" + threads + "/side:10";
    printRatio(reporter,
               "specialised over generic, idle call of 100 figures, " + std::string(threads) +
                   " thread(s)",
               idle + "/kernel:1", idle + "/kernel:0");
  }
  for (const char* kernel : {"0", "1"}) {
    const std::string name = *kernel == '0' ? "generic" : "specialised";
    printRatio(reporter, "vs mj_forward: one figure, one lane, " + name,
               "BM_evaluateLanes/lanes:1/kernel:" + std::string(kernel), "BM_peerForward");
    printRatio(reporter, "vs mj_forward: per figure at " + widest + " lanes, " + name,
               "BM_evaluateLanes/lanes:" + widest + "/kernel:" + kernel, "BM_peerForward",
               1.0 / widestLanes());
    for (const char* threads : {"1", "2"}) {
      printRatio(
          reporter,
          "vs RK4 mj_step of 100 copies: idle call, " + std::string(threads) + " thread(s), " +
              name,
          "BM_idleCall/lanes:" + widest + "/threads:" + threads + "/side:10/kernel:" + kernel,
          "BM_peerStep100");
    }
  }
  return 0;
}
