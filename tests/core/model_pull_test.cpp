// Taking hold of a body of a model from a file: the pull's force and torques against the
// spring's law over a mass matrix formed and inverted densely here, with the Jacobian by
// differences of the drawn point; a held tip that follows the pointer; the same bits at every
// width and thread count, the held figure anywhere in a batch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/model_file.h"
#include "app/simulation.h"
#include "dynamics/evaluation.h"
#include "dynamics/momenta.h"
#include "dynamics/time_step.h"
#include "model/drawn_frames.h"
#include "numerics/sine_table.h"
#include "reference.h"
#include "stepping/held_pull.h"
#include "stepping/stepping_pool.h"

namespace {

std::shared_ptr<const Model> bundled(const std::string& file) {
  std::shared_ptr<const Model> model;
  std::string error;
  EXPECT_TRUE(loadModelFile(std::string(FIGURES_MODELS_DIR) + "/" + file, model, error)) << error;
  return model;
}

// A branching tree of seven bodies whose joints are placed off their parents' x axes, turned by
// a yaw, and some turned over (about -z): every way a drawn frame can be composed.
std::shared_ptr<const Model> branchingTree() {
  ModelDescription description;
  const int parents[7] = {-1, 0, 1, 0, 3, 3, 5};
  for (int b = 0; b < 7; ++b) {
    BodyDescription body;
    body.parent = parents[b];
    body.x = b == 0 ? 0.0 : 0.6 + 0.1 * b;
    body.y = b % 2 == 0 ? 0.15 : -0.1;
    body.setYaw(b % 3 == 0 ? 0.4 : -0.2 * b);
    body.flipped = b == 2 || b == 5;
    body.mass = 0.5 + 0.25 * b;
    body.centre[0] = 0.3;
    body.centre[1] = 0.05 * b;
    body.inertia[0] = body.inertia[3] = 0.02;
    body.inertia[5] = 0.01 + 0.01 * b;
    body.damping = 0.5;
    body.visuals.push_back(VisualShape{VisualShape::Kind::kBox, 0.3, 0.0, 0.0, 0.6, 0.1});
    description.bodies.push_back(body);
  }
  auto tree = std::make_shared<Model>();
  std::string error;
  EXPECT_TRUE(modelOf(description, *tree, error)) << error;
  return tree;
}

// The point (x, y) of body b of the figure in the grid's column 0, row 0 at angles q, drawn.
void drawnAt(const Model& model, const std::vector<double>& q, int side, int b, double x, double y,
             double& sx, double& sy) {
  std::vector<DrawnFrame> frames(static_cast<size_t>(model.count()));
  double px = 0.0, py = 0.0;
  drawnPivot(model, 0, 0, side, px, py);
  drawnFrames(model, q.data(), px, py, drawScale(model), frames.data());
  frames[static_cast<size_t>(b)].toScene(x, y, sx, sy);
}

// A point held and the pointer a little off it: the spring asks F = m (w^2 d - 2 w v_P) of it,
// m = 1 / the largest eigenvalue of A = J M^-1 J^T and v_P = J M^-1 p, with M formed column by
// column as the momenta of unit velocities and inverted here, J by central differences of the
// drawn point; at rest and moving. The joints' torques are J^T F, on the chain from the root to
// the body and nowhere else.
TEST(ModelPull, TheForceIsTheSpringOverTheDenseInverseMass) {
  buildSineTable(kSineTableSize);
  Random rnd;
  for (const auto& model : {bundled("tree.urdf"), bundled("chain20.urdf"), branchingTree()}) {
    ASSERT_TRUE(model);
    const int n = model->count(), side = 1;
    for (int trial = 0; trial < 4; ++trial) {
      const int body = (trial * 5 + n - 1) % n;
      SCOPED_TRACE(model->name + ", body " + std::to_string(body));
      std::vector<double> q(n), p(n, 0.0);
      for (double& angle : q) angle = rnd.uniform(-1.5, 1.5);
      if (trial >= 2) {
        for (double& momentum : p) momentum = rnd.uniform(-0.02, 0.02);
      }
      const double gx = rnd.uniform(-0.5, 1.0), gy = rnd.uniform(-0.3, 0.3);

      // M, and J by differences.
      WorkspaceT<double> ws(n);
      std::vector<std::vector<double>> M(n, std::vector<double>(n));
      for (int c = 0; c < n; ++c) {
        std::vector<double> unit(n, 0.0), column(n);
        unit[c] = 1.0;
        computeMomenta(*model, ws, column.data(), q.data(), unit.data());
        for (int r = 0; r < n; ++r) M[r][c] = column[r];
      }
      std::vector<double> jx(n), jy(n);
      for (int k = 0; k < n; ++k) {
        std::vector<double> a = q, b = q;
        const double h = 1e-6;
        a[k] += h, b[k] -= h;
        double ax = 0.0, ay = 0.0, bx = 0.0, by = 0.0;
        drawnAt(*model, a, side, body, gx, gy, ax, ay);
        drawnAt(*model, b, side, body, gx, gy, bx, by);
        jx[k] = (ax - bx) / (2 * h);
        jy[k] = (ay - by) / (2 * h);
      }
      const std::vector<double> mx = solve(M, jx), my = solve(M, jy), qdot = solve(M, p);
      double axx = 0.0, axy = 0.0, ayy = 0.0, vx = 0.0, vy = 0.0;
      for (int k = 0; k < n; ++k) {
        axx += jx[k] * mx[k], axy += jx[k] * my[k], ayy += jy[k] * my[k];
        vx += jx[k] * qdot[k], vy += jy[k] * qdot[k];
      }
      const double largest = (axx + ayy) / 2 + std::sqrt((axx - ayy) * (axx - ayy) / 4 + axy * axy);
      double px = 0.0, py = 0.0;
      drawnAt(*model, q, side, body, gx, gy, px, py);
      const double dx = 0.04, dy = -0.03;
      const double w = kPullFrequency;
      const double fx = (w * w * dx - 2 * w * vx) / largest;
      const double fy = (w * w * dy - 2 * w * vy) / largest;
      // Within the energy that a step's pull may add: the spring's force itself.
      const double h = kPhysicsPerStep;
      double mass = 0.0;
      for (const Body& b : model->bodies) mass += b.mass;
      ASSERT_LT(h * (vx * fx + vy * fy) +
                    0.5 * h * h * (fx * (axx * fx + axy * fy) + fy * (axy * fx + ayy * fy)),
                kPullStepLift * mass * 9.80665);

      FigureBlock figures{p.data(), q.data(), 1, side};
      PullScratch scratch(*model);
      HeldFigure held(n);
      pullOf(*model, scratch, figures, HeldPoint{{0, body, gx, gy}, px + dx, py + dy}, held);
      EXPECT_NEAR(held.forceX, fx, 1e-6 * std::hypot(fx, fy));
      EXPECT_NEAR(held.forceY, fy, 1e-6 * std::hypot(fx, fy));
      std::vector<double> torque(n, 0.0);
      for (int c = 0; c < held.jointCount; ++c) torque[held.joints[c]] = held.torque[c];
      for (int k = 0; k < n; ++k) {
        const double expected = jx[k] * held.forceX + jy[k] * held.forceY;
        EXPECT_NEAR(torque[k], expected, 1e-6 * (1.0 + std::fabs(expected))) << "joint " << k;
      }
    }
  }
}

// The tip of a double pendulum's lower link, held and the pointer put above the pivot: the tip
// is lifted to the pointer and stays there, below it by what the spring needs to hold the links'
// weight; the other figures go on as they would have.
TEST(ModelPull, AHeldTipIsLiftedToThePointer) {
  const auto model = bundled("double_pendulum.urdf");
  ASSERT_TRUE(model);
  SteppingOptions options;
  options.side = 3;
  options.threads = 1;
  options.fileModel = model;
  Simulation held(options), free(options);
  initialiseFigures(held);
  initialiseFigures(free);
  std::ostringstream report;
  const Clock clock = [] { return int64_t{0}; };
  const int figure = 4, side = options.side;
  const double scale = drawScale(*model);
  const double tipX = 0.8 * scale;  // the lower link's far end, in its drawn frame
  // The pointer 0.4 m to the right of and 1.2 m above the pivot.
  double pivotX = 0.0, pivotY = 0.0;
  drawnPivot(*model, 1, 1, side, pivotX, pivotY);
  const double targetX = pivotX + 0.4 * scale;
  const double targetY = pivotY + 1.2 * scale;
  Input grab;
  grab.kind = Input::Kind::kGrab;
  grab.grab = {figure, 1, tipX, 0.0};
  grab.x = targetX;
  grab.y = targetY;
  ASSERT_TRUE(applyInput(held, grab, report, clock));
  const auto tip = [&](const double* q, double& x, double& y) {
    std::vector<DrawnFrame> frames(2);
    drawnFrames(*model, q, pivotX, pivotY, scale, frames.data());
    frames[1].toScene(tipX, 0.0, x, y);
  };
  double x = 0.0, y = 0.0, lastX = 0.0, lastY = 0.0;
  for (int step = 0; step < 500; ++step) {
    tip(held.grid.angles[figure], lastX, lastY);
    idleStep(held, report, clock);
    idleStep(free, report, clock);
  }
  tip(held.grid.angles[figure], x, y);
  EXPECT_LT(std::hypot(x - targetX, y - targetY), 0.2 * scale)
      << "the tip at " << x << ", " << y << "; the pointer at " << targetX << ", " << targetY;
  EXPECT_LT(y, targetY);
  EXPECT_LT(std::hypot(x - lastX, y - lastY), 1e-3 * scale) << "the tip still moves";
  for (int64_t f = 0; f < held.grid.count; ++f) {
    if (f == figure) continue;
    for (int k = 0; k < 2; ++k) {
      EXPECT_EQ(held.grid.angles[f][k], free.grid.angles[f][k]) << "figure " << f;
      EXPECT_EQ(held.grid.momenta[f][k], free.grid.momenta[f][k]) << "figure " << f;
    }
  }
}

// The drawn frames are the model's own: at rest the momentum rates are the generalised forces of
// gravity alone, -dV/dq, with V from the centres of mass placed by the drawn frames (scale 1),
// by central differences. A joint turned over, turned by a yaw or placed off its parent's axis
// that the drawing placed otherwise than the dynamics would show here.
TEST(ModelPull, TheDrawnFramesAreTheModelsOwn) {
  buildSineTable(kSineTableSize);
  Random rnd;
  for (const auto& model : {bundled("tree.urdf"), branchingTree()}) {
    ASSERT_TRUE(model);
    SCOPED_TRACE(model->name);
    const int n = model->count();
    const auto potential = [&](const std::vector<double>& q) {
      std::vector<DrawnFrame> frames(static_cast<size_t>(n));
      drawnFrames(*model, q.data(), 0.0, 0.0, 1.0, frames.data());
      double v = 0.0;
      for (int b = 0; b < n; ++b) {
        const Body& body = model->bodies[b];
        double x = 0.0, y = 0.0;
        frames[b].toScene(body.centreOfMass.x, body.centreOfMass.y, x, y);
        v += body.mass * 9.80665 * y;
      }
      return v;
    };
    for (int trial = 0; trial < 3; ++trial) {
      std::vector<double> q(n), p(n, 0.0), pdot(n), qdot(n);
      for (double& angle : q) angle = rnd.uniform(-2.0, 2.0);
      // No spring pulls at these angles (the bundled tree's is set to its angle), nor a limit.
      Model still = *model;
      for (int b = 0; b < n; ++b) {
        still.bodies[b].target = still.bodies[b].stiffness = 0.0;
        still.bodies[b].limited = false;
      }
      WorkspaceT<double> ws(n);
      ForcingT<double> forcing(n);
      evaluateDynamics(still, ws, forcing, p.data(), q.data(), pdot.data(), qdot.data());
      for (int k = 0; k < n; ++k) {
        std::vector<double> a = q, b = q;
        const double h = 1e-6;
        a[k] += h, b[k] -= h;
        const double force = -(potential(a) - potential(b)) / (2 * h);
        EXPECT_NEAR(pdot[k], force, 1e-4 * (1.0 + std::fabs(force))) << "joint " << k;
      }
    }
  }
}

// However a user pulls a lightly damped model, held still or jerked about, near a pivot or far
// out, it never runs away: its figure stays finite and its kinetic energy within what the pull
// may give and what gravity gives back, held for 380 steps and, the double pendulum (damping
// 0.3), 1,100 more after it is let go. (The chain of 20 is checked as it is let go: dropped from
// high up, a long chain can whip faster than the fixed step follows, pull or not.)
TEST(ModelPull, NoPullMakesAModelRunAway) {
  buildSineTable(kSineTableSize);
  std::mt19937_64 engine(11);
  const auto uniform = [&](double lo, double hi) {
    return lo + (hi - lo) * (static_cast<double>(engine() >> 11) * 0x1p-53);
  };
  for (const char* file : {"double_pendulum.urdf", "chain20.urdf"}) {
    const auto model = bundled(file);
    ASSERT_TRUE(model);
    const int n = model->count();
    double mass = 0.0;
    for (const Body& b : model->bodies) mass += b.mass;
    const double weight = mass * 9.80665, scale = drawScale(*model);
    for (int pull = 0; pull < 12; ++pull) {
      SCOPED_TRACE(std::string(file) + ", pull " + std::to_string(pull));
      SteppingOptions options;
      options.side = 1;
      options.threads = 1;
      options.fileModel = model;
      Simulation sim(options);
      initialiseFigures(sim);
      std::ostringstream report;
      const Clock clock = [] { return int64_t{0}; };
      Input grab;
      grab.kind = Input::Kind::kGrab;
      grab.grab = {0, static_cast<int32_t>(engine() % static_cast<uint64_t>(n)),
                   uniform(0.0, 1.0) * scale, uniform(-0.1, 0.1)};
      const auto away = [&] {
        const double distance = uniform(0.5, 40.0), angle = uniform(-3.14, 3.14);
        double px = 0.0, py = 0.0;
        drawnPivot(*model, 0, 0, 1, px, py);
        return std::pair{px + distance * std::cos(angle), py + distance * std::sin(angle)};
      };
      std::tie(grab.x, grab.y) = away();
      const bool jerked = pull % 2 == 1;
      const int steps = std::string(file) == "chain20.urdf" ? 400 : 1500;
      for (int step = 0; step < steps; ++step) {
        if (step == 20) applyInput(sim, grab, report, clock);
        if (jerked && step > 20 && step < 400 && step % 7 == 0) {
          Input move;
          move.kind = Input::Kind::kMove;
          std::tie(move.x, move.y) = away();
          applyInput(sim, move, report, clock);
        }
        if (step == 400) {
          Input release;
          release.kind = Input::Kind::kRelease;
          applyInput(sim, release, report, clock);
        }
        idleStep(sim, report, clock);
      }
      // The kinetic energy at the end, p . M^-1 p / 2.
      std::vector<double> pdot(n), qdot(n);
      WorkspaceT<double> ws(n);
      ForcingT<double> forcing(n);
      evaluateDynamics(*model, ws, forcing, sim.grid.momenta[0], sim.grid.angles[0], pdot.data(),
                       qdot.data());
      double kinetic = 0.0;
      for (int k = 0; k < n; ++k) kinetic += 0.5 * sim.grid.momenta[0][k] * qdot[k];
      ASSERT_TRUE(std::isfinite(kinetic));
      EXPECT_LT(kinetic, 3.0 * weight * model->reach);
    }
  }
}

bool sameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// A held figure stepped at every width and thread count takes the one-lane, one-thread steps
// bit for bit: held in the middle of a batch, and alone in a padded last batch.
TEST(ModelPull, EveryWidthAndThreadCountPullsAlike) {
  buildSineTable(kSineTableSize);
  const auto model = branchingTree();
  const int n = model->count(), side = 5, figures = side * side, steps = 40;
  std::vector<double> p0(figures * n), q0(figures * n);
  Random rnd;
  for (size_t i = 0; i < q0.size(); ++i) {
    q0[i] = rnd.uniform(-2.0, 2.0);
    p0[i] = rnd.uniform(-1.0, 1.0);
  }
  for (const int64_t figure : {int64_t{10}, int64_t{24}}) {
    const HeldPoint point{{figure, 6, 0.5, 0.1}, 3.0, -2.0};
    const auto run = [&](int lanes, int threads) {
      SteppingPool pool(lanes, threads, Kernel::kGeneric, 2, *model);
      std::vector<double> p = p0, q = q0;
      for (int step = 0; step < steps; ++step) {
        pool.step({p.data(), q.data(), figures, side}, ForcingFlags{0, step < 20 ? 1 : 0}, &point);
      }
      p.insert(p.end(), q.begin(), q.end());
      return p;
    };
    const std::vector<double> reference = run(1, 1);
    EXPECT_FALSE(sameBits(reference[figure * n + 6], p0[figure * n + 6]));
    for (int lanes : {1, 2, 4, 8}) {
      if (!lanesSupported(lanes)) continue;
      for (int threads : {1, 3}) {
        const std::vector<double> state = run(lanes, threads);
        int differing = 0;
        for (size_t i = 0; i < state.size(); ++i) differing += !sameBits(state[i], reference[i]);
        EXPECT_EQ(differing, 0) << "figure " << figure << " held, " << lanes << " lanes, "
                                << threads << " threads";
      }
    }
  }
}

}  // namespace
