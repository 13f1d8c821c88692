// The stepping path allocates nothing, nor does the batched drawing's filling of a frame: every
// form of the global operator new is counted while the figures are stepped and reported, and
// while a frame's sprites are written.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <sstream>

#include "app/simulation.h"
#include "render/scene_walk.h"
#include "render/sprite_batch.h"

namespace {

std::atomic<long> allocations{0};  // the stepping threads count here too

void* allocate(std::size_t size, std::size_t alignment) {
  ++allocations;
  if (size == 0) size = 1;
  if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
  // aligned_alloc wants a size that is a multiple of the alignment.
  return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

void* allocateOrThrow(std::size_t size, std::size_t alignment) {
  if (void* p = allocate(size, alignment)) return p;
  throw std::bad_alloc();
}

constexpr std::size_t kPlain = alignof(std::max_align_t);

}  // namespace

// Every replaceable allocation function, plain, aligned and non-throwing, single and array.
void* operator new(std::size_t size) {
  return allocateOrThrow(size, kPlain);
}
void* operator new[](std::size_t size) {
  return allocateOrThrow(size, kPlain);
}
void* operator new(std::size_t size, std::align_val_t a) {
  return allocateOrThrow(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a) {
  return allocateOrThrow(size, static_cast<std::size_t>(a));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size, kPlain);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size, kPlain);
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return allocate(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return allocate(size, static_cast<std::size_t>(a));
}

// And the deallocation functions that match them; all memory came from malloc or aligned_alloc.
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(p);
}

namespace {

// Hands p to the optimiser as used, so that no allocation is elided.
template <class T>
T* used(T* p) {
  asm volatile("" : : "r"(p) : "memory");
  return p;
}

// Each form is counted: the test below would see an allocation of any of them.
TEST(AllocationCount, CountsEveryFormOfNew) {
  struct alignas(64) Aligned {
    double x[8];
  };
  const long before = allocations;
  delete used(new int);
  delete[] used(new int[3]);
  delete used(new Aligned);
  delete[] used(new Aligned[2]);
  delete used(new (std::nothrow) int);
  delete[] used(new (std::nothrow) int[3]);
  delete used(new (std::nothrow) Aligned);
  delete[] used(new (std::nothrow) Aligned[2]);
  EXPECT_EQ(allocations - before, 8);
}

TEST(SteppingPath, IdleCallsAndReportsAllocateNothing) {
  // The widest lanes on two threads, and a grid whose last batch is padded.
  auto* sim = new Simulation(SteppingOptions{.side = 11, .lanes = 0, .threads = 2});
  initialiseFigures(*sim);
  sim->stepsPerRedraw = 1;  // report on every call
  std::stringstream report;
  report << "warm up the stream's buffer " << 1.0 << '\n';
  report.seekp(0);
  const long before = allocations;
  for (int call = 0; call < 30; ++call) {
    if (call == 10) applyKey(sim->flags, Key::kDown);
    if (call == 20) applyKey(sim->flags, Key::kLeft);
    // A held figure from call 15 on, its pull computed on every step.
    if (call == 15) {
      sim->holding = true;
      sim->held = {{60, kLeftFoot, 0.4, 0.0}, 20.0, 0.0};
    }
    idleStep(*sim, report, clockMicros);
    report.seekp(0);
  }
  EXPECT_EQ(allocations - before, 0);
  EXPECT_EQ(sim->idleCount, 30);
  delete sim;
}

// A model whose tree is data, of 20 bodies placed anywhere: its stepping allocates nothing
// either, a body held and pulled or not, its workspaces sized from it when the threads start.
TEST(SteppingPath, AModelFromAFileStepsWithoutAllocating) {
  ModelDescription description;
  for (int b = 0; b < 20; ++b) {
    BodyDescription body;
    body.parent = b - 1;
    body.x = b == 0 ? 0.0 : 1.0;
    body.y = b % 3 == 0 ? 0.2 : 0.0;
    body.setYaw(b % 4 == 0 ? 0.3 : 0.0);
    body.mass = 1.0;
    body.centre[0] = 0.5;
    body.inertia[0] = body.inertia[3] = body.inertia[5] = 0.1;
    body.damping = 3.0;
    description.bodies.push_back(body);
  }
  auto tree = std::make_shared<Model>();
  std::string error;
  ASSERT_TRUE(modelOf(description, *tree, error)) << error;
  SteppingOptions options{.side = 5, .lanes = 0, .threads = 2};
  options.fileModel = tree;
  auto* sim = new Simulation(options);
  initialiseFigures(*sim);
  std::stringstream report;
  report << "warm up the stream's buffer " << 1.0 << '\n';
  report.seekp(0);
  const long before = allocations;
  for (int call = 0; call < 30; ++call) {
    if (call == 10) applyKey(sim->flags, Key::kLeft);
    if (call == 5) {
      sim->holding = true;
      sim->held = {{7, 19, 0.5, 0.1}, 3.0, 2.0};
    }
    if (call == 15) sim->held.grab = {12, 4, 0.0, 0.2};
    idleStep(*sim, report, clockMicros);
    report.seekp(0);
  }
  EXPECT_EQ(allocations - before, 0);
  EXPECT_EQ(sim->idleCount, 30);
  delete sim;
}

TEST(BatchedDrawing, FillingAFrameAllocatesNothing) {
  SpriteSource sources[kSpriteCount];
  for (SpriteSource& source : sources) source = {128, 48, 1, 0.0f, 0.0f, 0.5f, 0.5f};
  sources[kTorso].texture = 2;  // its own texture: a run of its own in every figure
  static double angles[100][kJointCount] = {};
  SpriteBatch batch(100 * kSpriteCount);
  HeadWobble wobble;
  const long before = allocations;
  for (int frame = 0; frame < 3; ++frame) {
    angles[frame][kTorso] = -1.57;
    batch.begin(sources);
    walkScene(angles[0], 10, wobble, batch);
  }
  EXPECT_EQ(allocations - before, 0);
  EXPECT_EQ(batch.quadCount(), 100u * kSpriteCount);
  EXPECT_EQ(batch.runs().size(), 1u + 100u * 2u);
}

}  // namespace
