// Speed of the table lookup, the two recursions, one figure step, the batched evaluation at
// every lane width, and one idle call at every width and thread count.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <thread>
#include <vector>

#include "app/simulation.h"
#include "dynamics/batch.h"
#include "dynamics/evaluation.h"
#include "dynamics/momenta.h"
#include "dynamics/time_step.h"
#include "spatial/sine_table.h"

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
  const auto stepper = makeFigureStepper(lanes);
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
BENCHMARK(BM_evaluateLanes)->Arg(1)->Arg(2)->Arg(4)->Arg(8);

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
  const auto sim = std::make_unique<Simulation>(options);
  initialiseFigures(*sim);
  sim->forcing.horizontalDirection = 1;
  std::ostream silent(nullptr);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) idleStep(*sim, silent, clockMillis);
  state.counters["ns_per_figure_step"] =
      nanosecondsPer(start, state.iterations() * sim->grid.count);
}
// The window's hundred figures at every width on one thread, and at the widest on two.
BENCHMARK(BM_idleCall)
    ->ArgNames({"lanes", "threads", "side"})
    ->Args({1, 1, 10})
    ->Args({2, 1, 10})
    ->Args({4, 1, 10})
    ->Args({8, 1, 10})
    ->Args({1, 2, 10})
    ->Args({8, 2, 10})
    ->Unit(benchmark::kMicrosecond);

// Scaling with the number of figures, on one thread and on every core, at the widest width.
void scalingArgs(benchmark::internal::Benchmark* b) {
  const int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  b->ArgNames({"lanes", "threads", "side"});
  for (int side : {10, 30, 100, 300}) {
    b->Args({widestLanes(), 1, side});
    if (threads > 1) b->Args({widestLanes(), threads, side});
  }
}
BENCHMARK(BM_idleCall)->Name("BM_scaling")->Apply(scalingArgs)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
