// Speed of the table lookup, the two recursions, one figure step, the batched evaluation at
// every lane width, and one idle call at every width and thread count; beside them the peer
// engine (MuJoCo) on the same figure where it is installed, and the ratios of the two.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/instruments.h"
#include "app/model_file.h"
#include "app/simulation.h"
#include "dynamics/energy.h"
#include "dynamics/evaluation.h"
#include "dynamics/momenta.h"
#include "dynamics/time_step.h"
#include "numerics/exact_sine.h"
#include "numerics/sine_table.h"
#include "render/picking.h"
#include "render/shapes.h"
#include "render/sprite.h"
#include "stepping/batch.h"
#include "stepping/cpu_budget.h"
#include "stepping/held_pull.h"
#include "urdf/urdf_reader.h"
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

// The built-in figure as the programs step it, the sine table built.
const Model& figure() {
  static const Model* f = [] {
    buildSineTable(kSineTableSize);
    return new Model(humanoidModel());
  }();
  return *f;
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

// Filling the million entries of the table: with the C library's sine (the default), or with
// the correctly rounded one (FIGURES_EXACT_SINE).
void BM_sineTableFill(benchmark::State& state, bool correctlyRounded) {
  const double step = 6.283185307179586 / (kSineTableSize - 1);
  std::vector<double> entries(kSineTableSize);
  for (auto _ : state) {
    if (correctlyRounded) {
      fillCorrectlyRoundedSines(entries.data(), kSineTableSize, step);
    } else {
      fillLibrarySines(entries.data(), kSineTableSize, step);
    }
    benchmark::DoNotOptimize(entries.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK_CAPTURE(BM_sineTableFill, library, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_sineTableFill, correctlyRounded, true)->Unit(benchmark::kMillisecond);

void BM_computeMomenta(benchmark::State& state) {
  const auto ws = std::make_unique<Workspace>(figure());
  MovingFigure fig;
  for (auto _ : state) {
    computeMomenta(figure(), *ws, fig.p, fig.q, fig.qdot);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_computeMomenta);

void BM_evaluateDynamics(benchmark::State& state) {
  const auto ws = std::make_unique<Workspace>(figure());
  Forcing forcing(kJointCount);
  MovingFigure fig;
  double pdot[kJointCount], qdot[kJointCount];
  for (auto _ : state) {
    evaluateDynamics(figure(), *ws, forcing, fig.p, fig.q, pdot, qdot);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_evaluateDynamics);

// One figure's step on the scalar path: the one-lane stepper on a block of one.
void BM_stepFigure(benchmark::State& state) {
  const auto stepper = makeStepper(1, figure(), Kernel::kGeneric);
  MovingFigure fig;
  const FigureBlock one = {fig.p, fig.q, 1, 1};
  KeyTorques keys(kJointCount);
  findKeyTorques(figure(), ForcingFlags{0, 1}, keys);
  for (auto _ : state) {
    stepper->step(figure(), one, keys, nullptr, 0, 1);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_stepFigure);

// One evaluation of a batch of figures by the given stepper; the counter gives the time per
// figure.
void evaluateBatches(benchmark::State& state, Stepper& stepper, const Model& model) {
  const int lanes = stepper.lanes(), n = model.count();
  std::vector<double> p(static_cast<size_t>(n) * lanes), q(p.size()), torque(p.size(), 0.0);
  std::vector<double> pdot(p.size()), qdot(p.size()), damping(lanes, 3.0);
  for (int k = 0; k < n; ++k) {
    for (int l = 0; l < lanes; ++l) {
      // A figure in motion: angles and momenta away from the rest state (MovingFigure's).
      p[k * lanes + l] = 0.05 * k - 0.3 + 0.01 * l;
      q[k * lanes + l] = 0.3 * k - 1.57 - 0.01 * l;
    }
  }
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    stepper.evaluate(model, p.data(), q.data(), damping.data(), torque.data(), pdot.data(),
                     qdot.data());
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_figure"] = nanosecondsPer(start, state.iterations() * lanes);
}

// One evaluation of a batch of W figures by the given kernel.
void BM_evaluateLanes(benchmark::State& state, Kernel kernel) {
  const int lanes = static_cast<int>(state.range(0));
  if (!lanesSupported(lanes)) {
    state.SkipWithError("lane width not supported by this processor");
    return;
  }
  evaluateBatches(state, *makeStepper(lanes, figure(), kernel), figure());
}
BENCHMARK_CAPTURE(BM_evaluateLanes, generic, Kernel::kGeneric)
    ->ArgNames({"lanes"})
    ->ArgsProduct({{1, 2, 4, 8}});
BENCHMARK_CAPTURE(BM_evaluateLanes, specialised, Kernel::kSpecialised)
    ->ArgNames({"lanes"})
    ->ArgsProduct({{1, 2, 4, 8}});

#ifdef FIGURES_DIVIDER_KERNEL
}  // namespace
// The 8-lane kernel with every quotient from the divider (stepping/CMakeLists.txt).
namespace isa_lanes8_divider {
Stepper* newStepper(const Model& model, int derived);
}
namespace {

// The derived evaluation of 8 lanes as it was with the divider, beside the one above.
void BM_evaluateDivider(benchmark::State& state) {
  if (!lanesSupported(8)) {
    state.SkipWithError("lane width not supported by this processor");
    return;
  }
  const std::unique_ptr<Stepper> stepper(
      isa_lanes8_divider::newStepper(figure(), derivedKernelOf(figure())));
  evaluateBatches(state, *stepper, figure());
}
BENCHMARK(BM_evaluateDivider)->Name("BM_evaluateLanes/specialised_divider/lanes:8");
#endif

// One idle call of a grid of side by side figures by the given kernel: lanes, threads, side.
void BM_idleCall(benchmark::State& state, Kernel kernel) {
  const int lanes = static_cast<int>(state.range(0));
  if (!lanesSupported(lanes)) {
    state.SkipWithError("lane width not supported by this processor");
    return;
  }
  SteppingOptions options;
  options.lanes = lanes;
  options.threads = static_cast<int>(state.range(1));
  options.side = static_cast<int32_t>(state.range(2));
  options.kernel = kernel;
  const auto sim = std::make_unique<Simulation>(options);
  initialiseFigures(*sim);
  sim->flags.horizontalDirection = 1;
  std::ostream silent(nullptr);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) idleStep(*sim, silent, clockMicros);
  state.counters["ns_per_figure_step"] =
      nanosecondsPer(start, state.iterations() * sim->grid.count);
}
// The window's hundred figures at every width on one thread and on two, with either kernel.
BENCHMARK_CAPTURE(BM_idleCall, generic, Kernel::kGeneric)
    ->ArgNames({"lanes", "threads", "side"})
    ->ArgsProduct({{1, 2, 4, 8}, {1, 2}, {10}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_idleCall, specialised, Kernel::kSpecialised)
    ->ArgNames({"lanes", "threads", "side"})
    ->ArgsProduct({{1, 2, 4, 8}, {1, 2}, {10}})
    ->Unit(benchmark::kMicrosecond);

// One frame as fast as it goes (the three steps of a redraw) of the built-in figure at the widest
// lanes on one thread, with the instruments sampled once (shown) or not (hidden): what the
// panel's numbers cost a frame beside the steps (its drawing, by the graphics, is apart).
void BM_frameInstruments(benchmark::State& state) {
  SteppingOptions options{
      .side = static_cast<int32_t>(state.range(0)), .lanes = widestLanes(), .threads = 1};
  const bool shown = state.range(1) != 0;
  const auto sim = std::make_unique<Simulation>(options);
  initialiseFigures(*sim);
  sim->flags.horizontalDirection = 1;
  Instruments instruments(*sim->model);
  std::ostream silent(nullptr);
  double wall = 0.0;
  for (auto _ : state) {
    for (int s = 0; s < kStepsPerRedraw; ++s) idleStep(*sim, silent, clockMicros);
    if (shown) instruments.sample(*sim, wall += 0.016);
  }
}
BENCHMARK(BM_frameInstruments)
    ->ArgNames({"side", "shown"})
    ->ArgsProduct({{10, 100}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// The same idle call with one figure held and pulled by the pointer (its pull computed from its
// state each call), beside one with none held: the cost of holding a figure.
void BM_idleCallHeld(benchmark::State& state, bool held) {
  SteppingOptions options;
  options.lanes = widestLanes();
  options.threads = static_cast<int>(state.range(0));
  const auto sim = std::make_unique<Simulation>(options);
  initialiseFigures(*sim);
  sim->flags.horizontalDirection = 1;
  if (held) {
    Input grab;
    grab.kind = Input::Kind::kGrab;
    grab.grab = {45, kRightHand, 0.5, 0.0};
    grab.x = 10.0;
    grab.y = 20.0;
    applyInput(*sim, grab, std::cout, clockMicros);
  }
  std::ostream silent(nullptr);
  for (auto _ : state) idleStep(*sim, silent, clockMicros);
}
BENCHMARK_CAPTURE(BM_idleCallHeld, none, false)
    ->ArgNames({"threads"})
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_idleCallHeld, held, true)
    ->ArgNames({"threads"})
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMicrosecond);

// The pull alone: what holding a figure adds before the threads step (the drawn frames, two
// scalar evaluations for M^-1 J^T and one for the kinetic energy, the force and the torques).
void BM_pull(benchmark::State& state) {
  const auto sim = std::make_unique<Simulation>(SteppingOptions{});
  initialiseFigures(*sim);
  Input grab;
  grab.kind = Input::Kind::kGrab;
  grab.grab = {45, kRightHand, 0.5, 0.0};
  grab.x = 10.0;
  grab.y = 20.0;
  std::ostream silent(nullptr);
  applyInput(*sim, grab, silent, clockMicros);
  PullScratch scratch(*sim->model);
  HeldFigure held(sim->model->count());
  FigureGrid& grid = sim->grid;
  const FigureBlock figures = {grid.momenta.data(), grid.angles.data(), grid.count, grid.side};
  for (auto _ : state) {
    pullOf(*sim->model, scratch, figures, sim->held, held);
    benchmark::DoNotOptimize(held.torque.data());
  }
}
BENCHMARK(BM_pull)->Unit(benchmark::kNanosecond);

// Scaling with the number of figures, on one thread and on every processor this process may
// use, at the widest width.
void scalingArgs(benchmark::internal::Benchmark* b) {
  const int threads = allowedCpus();
  b->ArgNames({"lanes", "threads", "side"});
  for (int side : {10, 30, 100, 300}) {
    b->Args({widestLanes(), 1, side});
    if (threads > 1) b->Args({widestLanes(), threads, side});
  }
}
BENCHMARK_CAPTURE(BM_idleCall, specialised, Kernel::kSpecialised)
    ->Name("BM_scaling")
    ->Apply(scalingArgs)
    ->Unit(benchmark::kMillisecond);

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

// One evaluation of one figure of each bundled model: ours (the tree evaluation, one lane) and
// the peer engine's forward dynamics of the same file, in the same moving state.
const char* const kBundledModels[] = {"pendulum", "double_pendulum", "chain20", "tree", "humanoid"};

std::string bundledModelPath(int64_t index) {
  std::string path = FIGURES_MODELS;
  path += "/";
  path += kBundledModels[index];
  path += ".urdf";
  return path;
}

// The bundled model that the benchmark's argument names; false, the benchmark skipped with the
// reason, where it cannot be read.
bool bundledModel(benchmark::State& state, std::shared_ptr<const Model>& model) {
  std::string error;
  if (loadModelFile(bundledModelPath(state.range(0)), model, error)) return true;
  state.SkipWithError(error.c_str());
  return false;
}

void BM_treeEvaluate(benchmark::State& state) {
  std::shared_ptr<const Model> tree;
  if (!bundledModel(state, tree)) return;
  buildSineTable(kSineTableSize);
  const int n = tree->count();
  WorkspaceT<double> ws(n);
  ForcingT<double> forcing(n);
  std::vector<double> p(n), q(n), pdot(n), qdot(n);
  for (int k = 0; k < n; ++k) q[k] = 0.3 * k - 1.0, p[k] = 0.1 * k - 0.5;
  for (auto _ : state) {
    evaluateDynamics(*tree, ws, forcing, p.data(), q.data(), pdot.data(), qdot.data());
    benchmark::DoNotOptimize(pdot.data());
  }
  state.SetLabel(kBundledModels[state.range(0)]);
}
BENCHMARK(BM_treeEvaluate)->DenseRange(0, 4);

// The same models stepped as the programs step them: a hundred figures at the widest lanes on one
// thread, per figure and evaluation (three a step), with the kernel derived for the model or
// the data path.
void BM_treeIdleCall(benchmark::State& state, Kernel kernel) {
  SteppingOptions options{.side = kGridSide, .lanes = widestLanes(), .threads = 1};
  options.kernel = kernel;
  std::string error;
  if (!loadModelFile(bundledModelPath(state.range(0)), options.fileModel, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const auto sim = std::make_unique<Simulation>(options);
  initialiseFigures(*sim);
  std::ostream silent(nullptr);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) idleStep(*sim, silent, clockMicros);
  state.counters["ns_per_figure_evaluation"] =
      nanosecondsPer(start, state.iterations() * sim->grid.count * evaluationsPerStep(*sim->model));
  state.SetLabel(kBundledModels[state.range(0)]);
}
BENCHMARK_CAPTURE(BM_treeIdleCall, derived, Kernel::kSpecialised)
    ->DenseRange(0, 4)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_treeIdleCall, data, Kernel::kGeneric)
    ->DenseRange(0, 4)
    ->Unit(benchmark::kMicrosecond);

// One evaluation of a batch of each bundled model at the widest lanes, by its derived kernel or
// the data path: the kernels alone, without the step around them.
void BM_modelLanes(benchmark::State& state, Kernel kernel) {
  std::shared_ptr<const Model> model;
  if (!bundledModel(state, model)) return;
  buildSineTable(kSineTableSize);
  evaluateBatches(state, *makeStepper(widestLanes(), *model, kernel), *model);
  state.SetLabel(kBundledModels[state.range(0)]);
}
BENCHMARK_CAPTURE(BM_modelLanes, derived, Kernel::kSpecialised)->DenseRange(0, 4);
BENCHMARK_CAPTURE(BM_modelLanes, data, Kernel::kGeneric)->DenseRange(0, 4);

// The triangles of a whole grid of 100 a side of a bundled model, as a frame of the window and
// the page makes them before it draws (the pixel of the grid seen whole in 800 pixels).
void BM_shapeTriangles(benchmark::State& state) {
  std::shared_ptr<const Model> model;
  if (!bundledModel(state, model)) return;
  constexpr int kSide = 100;
  std::vector<double> angles(static_cast<size_t>(kSide) * kSide * model->count());
  for (size_t i = 0; i < angles.size(); ++i) angles[i] = 0.01 * static_cast<double>(i % 97);
  std::vector<ShapeVertex> vertices;
  std::vector<DrawnFrame> frames;
  const double pixel = 9.0 * kSide / 800.0;
  for (auto _ : state) {
    shapeTriangles(*model, angles.data(), kSide, 0, int64_t{kSide} * kSide, Highlight{}, vertices,
                   frames, pixel);
    benchmark::DoNotOptimize(vertices.data());
  }
  state.SetLabel(std::string(kBundledModels[state.range(0)]) + ", " +
                 std::to_string(vertices.size()) + " corners");
}
BENCHMARK(BM_shapeTriangles)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// A finger's press on empty space among a whole grid of 100 figures seen at once (a pixel of
// 1.1 scene units, the touch radius of 20 pixels): every sprite within reach searched for its
// nearest drawn pixel. Pictures of 256 by 128 pixels, drawn in an ellipse that fills them.
void BM_pickSpriteMiss(benchmark::State& state) {
  constexpr int kSide = 100, kWidth = 256, kHeight = 128;
  std::vector<unsigned char> pixels(size_t{kWidth} * kHeight * 4, 0);
  for (int r = 0; r < kHeight; ++r) {
    for (int c = 0; c < kWidth; ++c) {
      const double u = (c + 0.5) / kWidth * 2.0 - 1.0, v = (r + 0.5) / kHeight * 2.0 - 1.0;
      pixels[4 * (static_cast<size_t>(r) * kWidth + static_cast<size_t>(c)) + 3] =
          u * u + v * v < 0.8 ? 255 : 0;
    }
  }
  for (Sprite& sprite : sprites) {
    sprite.image = {pixels.data(), 32, kWidth, kHeight, 1};
  }
  std::vector<double> angles(size_t{kSide} * kSide * kJointCount, 0.3);
  const double pixel = 9.0 * kSide / 800.0;
  Pick pick;
  int64_t found = 0;
  for (auto _ : state) {
    found += pickSprite(angles.data(), kSide, HeadWobble{}, 4.0, -6.0, 20.0 * pixel, pick);
  }
  for (Sprite& sprite : sprites) sprite.image = SpriteImage{};
  state.SetLabel(found > 0 ? "a sprite within reach" : "nothing within reach");
}
BENCHMARK(BM_pickSpriteMiss)->Unit(benchmark::kMillisecond);

// Chains of n bodies (1 m, 1 kg, damped), stepped as the programs step them: the cost per figure
// and evaluation against the number of bodies, which the recursion keeps linear.
void BM_treeChain(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  ModelDescription description;
  for (int b = 0; b < n; ++b) {
    BodyDescription body;
    body.parent = b - 1;
    body.x = b == 0 ? 0.0 : 1.0;
    body.mass = 1.0;
    body.centre[0] = 0.5;
    body.inertia[0] = body.inertia[3] = body.inertia[5] = 1.0 / 12.0;
    body.damping = 3.0;
    description.bodies.push_back(body);
  }
  auto tree = std::make_shared<Model>();
  std::string error;
  if (!modelOf(description, *tree, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  SteppingOptions options{.side = 4, .lanes = widestLanes(), .threads = 1};
  options.fileModel = tree;
  const auto sim = std::make_unique<Simulation>(options);
  initialiseFigures(*sim);
  std::ostream silent(nullptr);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) idleStep(*sim, silent, clockMicros);
  state.counters["ns_per_figure_evaluation"] =
      nanosecondsPer(start, state.iterations() * sim->grid.count * evaluationsPerStep(*sim->model));
}
BENCHMARK(BM_treeChain)
    ->ArgName("bodies")
    ->Arg(4)
    ->Arg(16)
    ->Arg(64)
    ->Arg(256)
    ->Unit(benchmark::kMicrosecond);

void BM_peerForwardModel(benchmark::State& state) {
  char error[1000] = "";
  mjModel* model =
      mj_loadXML(bundledModelPath(state.range(0)).c_str(), nullptr, error, sizeof error);
  if (model == nullptr) {
    state.SkipWithError(error);
    return;
  }
  mjData* data = mj_makeData(model);
  for (int k = 0; k < model->nq; ++k) data->qpos[k] = 0.3 * k - 1.0;
  for (int k = 0; k < model->nv; ++k) data->qvel[k] = 0.1 * k - 0.5;
  for (auto _ : state) {
    mj_forward(model, data);
    benchmark::ClobberMemory();
  }
  mj_deleteData(data);
  mj_deleteModel(model);
  state.SetLabel(kBundledModels[state.range(0)]);
}
BENCHMARK(BM_peerForwardModel)->DenseRange(0, 4);

// The largest |E(t) - E(0)| over one second of physics, scaled by the weight times the reach.
double energyScale(const Model& model) {
  double mass = 0.0;
  for (const Body& b : model.bodies) mass += b.mass;
  return mass * 9.80665 * model.reach;
}

// One second of physics (48 steps of 21 ms) of a batch of figures of a model that the
// fourth-order scheme steps, at the widest lanes by its derived kernel, from its initial state:
// the cost per figure, and the energy error of the first figure over that second.
void BM_physicsSecond(benchmark::State& state) {
  std::shared_ptr<const Model> model;
  if (!bundledModel(state, model)) return;
  buildSineTable(kSineTableSize);
  const int n = model->count(), lanes = widestLanes();
  const std::unique_ptr<Stepper> stepper = makeStepper(lanes, *model, Kernel::kSpecialised);
  std::vector<double> p(static_cast<size_t>(n) * lanes), q(p.size()), qdot(n);
  Workspace ws(*model);
  for (int f = 0; f < lanes; ++f) {
    for (int k = 0; k < n; ++k) {
      q[f * n + k] = model->bodies[k].initialAngle + 1e-3 * f;
      qdot[k] = model->bodies[k].initialVelocity;
    }
    computeMomenta(*model, ws, &p[f * n], &q[f * n], qdot.data());
  }
  FigureBlock block{p.data(), q.data(), lanes, lanes};
  const KeyTorques keys(n);
  constexpr int kSteps = 48;
  EnergyMeter meter(*model);
  const double start = meter.of(*model, p.data(), q.data()).total();
  double largest = 0.0;
  for (int s = 0; s < kSteps; ++s) {
    stepper->step(*model, block, keys, nullptr, 0, lanes);
    largest = std::fmax(largest, std::fabs(meter.of(*model, p.data(), q.data()).total() - start));
  }
  const auto begin = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (int s = 0; s < kSteps; ++s) stepper->step(*model, block, keys, nullptr, 0, lanes);
    benchmark::ClobberMemory();
  }
  state.counters["us_per_figure_second"] =
      nanosecondsPer(begin, state.iterations() * lanes) / 1e3 / (kSteps * kPhysicsPerStep);
  state.counters["energy_error"] = largest / energyScale(*model);
  state.SetLabel(kBundledModels[state.range(0)]);
}
BENCHMARK(BM_physicsSecond)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// The same second in the peer engine: its RK4 integrator at its default 2 ms step on the same
// file, from the same state, gravity ours; 504 steps (1.008 s), as ours covers.
void BM_peerPhysicsSecond(benchmark::State& state) {
  const std::string path = bundledModelPath(state.range(0));
  char error[1000] = "";
  mjModel* peer = mj_loadXML(path.c_str(), nullptr, error, sizeof error);
  std::shared_ptr<const Model> model;
  std::string ours;
  ModelDescription description;
  if (peer == nullptr || !loadModelFile(path, model, ours) ||
      !readUrdfFile(path, description, ours)) {
    state.SkipWithError(peer == nullptr ? error : ours.c_str());
    if (peer != nullptr) mj_deleteModel(peer);
    return;
  }
  peer->opt.integrator = mjINT_RK4;
  peer->opt.timestep = 0.002;
  peer->opt.gravity[0] = 0.0;
  peer->opt.gravity[1] = -9.80665;
  peer->opt.gravity[2] = 0.0;
  peer->opt.enableflags |= mjENBL_ENERGY;
  mjData* data = mj_makeData(peer);
  const auto reset = [&] {
    mj_resetData(peer, data);
    for (size_t b = 0; b < description.bodies.size(); ++b) {
      const int id = mj_name2id(peer, mjOBJ_BODY, description.bodies[b].name.c_str());
      const int joint = peer->body_jntadr[id];
      data->qpos[peer->jnt_qposadr[joint]] = description.bodies[b].initialAngle;
      data->qvel[peer->jnt_dofadr[joint]] = description.bodies[b].initialVelocity;
    }
    mj_forward(peer, data);
  };
  constexpr int kSteps = 504;
  reset();
  const double start = data->energy[0] + data->energy[1];
  double largest = 0.0;
  for (int s = 0; s < kSteps; ++s) {
    mj_step(peer, data);
    largest = std::fmax(largest, std::fabs(data->energy[0] + data->energy[1] - start));
  }
  reset();
  const auto begin = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (int s = 0; s < kSteps; ++s) mj_step(peer, data);
    benchmark::ClobberMemory();
  }
  state.counters["us_per_figure_second"] =
      nanosecondsPer(begin, state.iterations()) / 1e3 / (kSteps * 0.002);
  state.counters["energy_error"] = largest / energyScale(*model);
  state.SetLabel(kBundledModels[state.range(0)]);
  mj_deleteData(data);
  mj_deleteModel(peer);
}
BENCHMARK(BM_peerPhysicsSecond)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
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
  std::vector<std::string> ratios;
  const auto ratio = [&](const std::string& what, const std::string& ours,
                         const std::string& theirs, double oursPerTheirs = 1.0) {
    const auto a = reporter.nanoseconds.find(ours), b = reporter.nanoseconds.find(theirs);
    if (a == reporter.nanoseconds.end() || b == reporter.nanoseconds.end()) return;
    char line[160];
    std::snprintf(line, sizeof line, "  %-64s %6.1fx", what.c_str(),
                  b->second / (a->second * oursPerTheirs));
    ratios.push_back(line);
  };
  ratio("the C library's table fill over the correctly rounded one", "BM_sineTableFill/library",
        "BM_sineTableFill/correctlyRounded");
  const std::string evaluation = "BM_evaluateLanes/";
  ratio("specialised over generic, evaluation of " + widest + " lanes",
        evaluation + "specialised/lanes:" + widest, evaluation + "generic/lanes:" + widest);
  ratio("quotients from reciprocals over the divider's, specialised, 8 lanes",
        evaluation + "specialised/lanes:8", evaluation + "specialised_divider/lanes:8");
  for (const char* threads : {"1", "2"}) {
    const std::string idle = "/lanes:" + widest + "/threads:" + threads + "/side:10";
    ratio("specialised over generic, idle call of 100 figures, " + std::string(threads) +
              " thread(s)",
          "BM_idleCall/specialised" + idle, "BM_idleCall/generic" + idle);
  }
  for (const char* threads : {"1", "2"}) {
    ratio("no figure held over one held, idle call, " + std::string(threads) + " thread(s)",
          "BM_idleCallHeld/none/threads:" + std::string(threads),
          "BM_idleCallHeld/held/threads:" + std::string(threads));
  }
  for (const std::string kernel : {"generic", "specialised"}) {
    ratio("vs mj_forward: one figure, one lane, " + kernel, evaluation + kernel + "/lanes:1",
          "BM_peerForward");
    ratio("vs mj_forward: per figure at " + widest + " lanes, " + kernel,
          evaluation + kernel + "/lanes:" + widest, "BM_peerForward", 1.0 / widestLanes());
    for (const char* threads : {"1", "2"}) {
      ratio("vs RK4 mj_step of 100 copies: idle call, " + std::string(threads) + " thread(s), " +
                kernel,
            "BM_idleCall/" + kernel + "/lanes:" + widest + "/threads:" + threads + "/side:10",
            "BM_peerStep100");
    }
  }
  for (const char* side : {"10", "100"}) {
    ratio(std::string("a frame with the instruments, times one without, grid ") + side,
          "BM_frameInstruments/side:" + std::string(side) + "/shown:0",
          "BM_frameInstruments/side:" + std::string(side) + "/shown:1");
  }
  // One second of physics: ours over 1.008 s, the peer's over the same (one figure each).
  for (int m = 0; m < 4; ++m) {
    char what[120], ours[40], theirs[40];
    std::snprintf(what, sizeof what, "one second of physics, ours over RK4 mj_step at 2 ms: %s",
                  kBundledModels[m]);
    std::snprintf(ours, sizeof ours, "BM_physicsSecond/%d", m);
    std::snprintf(theirs, sizeof theirs, "BM_peerPhysicsSecond/%d", m);
    ratio(what, ours, theirs, 1.0 / widestLanes());
  }
  // Only where the benchmarks that were run give any.
  if (!ratios.empty()) {
    std::printf("\nRatios, measured in this run (the slower time / the faster; more is better):\n");
    for (const std::string& line : ratios) std::printf("%s\n", line.c_str());
  }
  return 0;
}
