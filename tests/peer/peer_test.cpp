// Our dynamics against an independent engine (MuJoCo) on the same figure: momenta, joint
// velocities, momentum rates and whole trajectories. Our sines come from the table and the
// engine's are exact, so each check is made twice: with our table, within a tolerance set by
// the table's truncation, and with exact sines in our recursions, to near rounding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "app/simulation.h"
#include "dynamics/controller.h"
#include "dynamics/evaluation.h"
#include "dynamics/momenta.h"
#include "dynamics/pull.h"
#include "dynamics/time_step.h"
#include "model/workspace.h"
#include "peer/peer_figure.h"
#include "stepping/held_pull.h"
#include "tests/exact_sine.h"
#include "tests/figure_pull.h"
#include "tests/one_figure.h"

namespace {

// Largest |ours - theirs| / (1 + largest |theirs|) over the joints.
double scaledError(const double* ours, const double* theirs) {
  double scale = 0.0, error = 0.0;
  for (int k = 0; k < kJointCount; ++k) scale = std::max(scale, std::abs(theirs[k]));
  for (int k = 0; k < kJointCount; ++k) error = std::max(error, std::abs(ours[k] - theirs[k]));
  return error / (1.0 + scale);
}

// The worst scaled errors of one comparison, printed so that a run shows the agreement.
struct Agreement {
  const char* what;
  double table = 0.0, exact = 0.0;
  void add(double tableError, double exactError) {
    table = std::max(table, tableError);
    exact = std::max(exact, exactError);
  }
  ~Agreement() { std::printf("%-28s table sines %.2e, exact sines %.2e\n", what, table, exact); }
};

class Peer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    buildSineTable(kSineTableSize);
    model = new Model(humanoidModel());
    ws = new Workspace(*model);
    peer = new PeerFigure(FIGURES_PEER_MODEL);
  }
  static void TearDownTestSuite() {
    delete peer;
    delete ws;
    delete model;
  }
  static inline Model* model = nullptr;
  static inline Workspace* ws = nullptr;
  static inline PeerFigure* peer = nullptr;
};

// The scheme over the figure's thirteen joints, for any rate function.
template <typename Evaluate>
void integrateFigureStep(double* p, double* q, Evaluate&& evaluate) {
  double scratch[8 * kJointCount];
  integrateStep(kJointCount, p, q, scratch, evaluate);
}

// Tolerances, from the measured agreement (printed by each test) with a margin of about 3 to
// 10: the table truncates each angle by up to 6.3e-6 rad, and its sine and cosine are read at
// different angles, so our rotations are off by that much; exact sines leave rounding and the
// engine's finite difference for Mdot (about 1e-10 in the rates).
constexpr double kTableMomenta = 5e-5;
constexpr double kTableVelocities = 5e-5;
constexpr double kTableRates = 2e-4;
constexpr double kTableTrajectory = 2e-3;
constexpr double kExactState = 1e-13;
constexpr double kExactRates = 1e-9;
constexpr double kExactTrajectory = 1e-9;

TEST_F(Peer, MomentaAreTheMassMatrixTimesTheJointVelocities) {
  Agreement agreement{"momenta"};
  std::mt19937_64 rng(21);
  std::uniform_real_distribution<double> angle(-3.0, 3.0), rate(-4.0, 4.0);
  for (int trial = 0; trial < 200; ++trial) {
    double q[kJointCount], qdot[kJointCount], M[kJointCount * kJointCount];
    for (int k = 0; k < kJointCount; ++k) {
      q[k] = angle(rng);
      qdot[k] = rate(rng);
    }
    peer->massMatrix(q, M);
    double theirs[kJointCount] = {};
    for (int r = 0; r < kJointCount; ++r) {
      for (int c = 0; c < kJointCount; ++c) theirs[r] += M[r * kJointCount + c] * qdot[c];
    }
    double table[kJointCount], exact[kJointCount];
    computeMomenta(*model, *ws, table, q, qdot);
    exactMomenta(*model, q, qdot, exact);
    agreement.add(scaledError(table, theirs), scaledError(exact, theirs));
  }
  EXPECT_LT(agreement.table, kTableMomenta);
  EXPECT_LT(agreement.exact, kExactState);
}

// States of a real run with keys: the 100 figures after 10, 20 and 30 idle calls, with the
// forcing each had then.
struct RunState {
  std::vector<double> p, q;
  Forcing forcing{kJointCount};
};

std::vector<RunState> statesOfARun() {
  std::vector<RunState> states;
  Simulation sim(SteppingOptions{.side = kGridSide, .lanes = 1, .threads = 1});
  initialiseFigures(sim);
  std::ostream silent(nullptr);
  for (int call = 1; call <= 30; ++call) {
    if (call == 4) applyKey(sim.flags, Key::kLeft);
    if (call == 12) applyKey(sim.flags, Key::kDown);
    if (call == 22) applyKey(sim.flags, Key::kRight);
    idleStep(sim, silent, clockMicros);
    if (call % 10 != 0) continue;
    for (int f = 0; f < kFigureCount; f += 3) {
      RunState s;
      s.p.assign(sim.grid.momenta[f], sim.grid.momenta[f] + kJointCount);
      s.q.assign(sim.grid.angles[f], sim.grid.angles[f] + kJointCount);
      setForcing(s.forcing, *sim.model, sim.flags.verticalMode, sim.flags.horizontalDirection,
                 f / kGridSide, f % kGridSide);
      states.push_back(s);
    }
  }
  return states;
}

TEST_F(Peer, JointVelocitiesAndMomentumRatesAgreeOnRandomStatesAndAlongARun) {
  Agreement velocities{"joint velocities"}, rates{"momentum rates"};
  std::vector<RunState> states = statesOfARun();
  std::mt19937_64 rng(22);
  std::uniform_real_distribution<double> angle(-3.0, 3.0), momentum(-20.0, 20.0),
      torque(-100.0, 100.0), damping(3.0, 21.0);
  for (int trial = 0; trial < 100; ++trial) {
    RunState s;
    s.p.resize(kJointCount);
    s.q.resize(kJointCount);
    s.forcing.gridDamping = damping(rng);
    for (int k = 0; k < kJointCount; ++k) {
      s.p[k] = momentum(rng);
      s.q[k] = angle(rng);
      s.forcing.externalTorque[k] = torque(rng);
    }
    states.push_back(s);
  }
  for (const RunState& s : states) {
    double pdotTheirs[kJointCount], qdotTheirs[kJointCount];
    peer->rates(*model, s.forcing, s.p.data(), s.q.data(), pdotTheirs, qdotTheirs);
    double pdotTable[kJointCount], qdotTable[kJointCount];
    double pdotExact[kJointCount], qdotExact[kJointCount];
    evaluateDynamics(*model, *ws, s.forcing, s.p.data(), s.q.data(), pdotTable, qdotTable);
    exactEvaluation(*model, s.forcing, s.p.data(), s.q.data(), pdotExact, qdotExact);
    velocities.add(scaledError(qdotTable, qdotTheirs), scaledError(qdotExact, qdotTheirs));
    rates.add(scaledError(pdotTable, pdotTheirs), scaledError(pdotExact, pdotTheirs));
  }
  EXPECT_LT(velocities.table, kTableVelocities);
  EXPECT_LT(velocities.exact, kExactState);
  EXPECT_LT(rates.table, kTableRates);
  EXPECT_LT(rates.exact, kExactRates);
}

TEST_F(Peer, ThirtyIdleCallsWithKeysFollowTheSameTrajectories) {
  Agreement agreement{"trajectory after 30 calls"};
  for (int f = 0; f < kFigureCount; ++f) {
    const int32_t i = f / kGridSide, j = f % kGridSide;
    double q0[kJointCount] = {-1.57}, zero[kJointCount] = {}, p0[kJointCount];
    computeMomenta(*model, *ws, p0, q0, zero);
    std::vector<double> pT(p0, p0 + kJointCount), qT(q0, q0 + kJointCount);
    std::vector<double> pE = pT, qE = qT, pP = pT, qP = qT;
    Forcing forcing(kJointCount), own(kJointCount);
    ForcingFlags flags;
    for (int call = 1; call <= 30; ++call) {
      if (call == 4) applyKey(flags, Key::kLeft);
      if (call == 12) applyKey(flags, Key::kDown);
      if (call == 22) applyKey(flags, Key::kRight);
      setForcing(forcing, *model, flags.verticalMode, flags.horizontalDirection, i, j);
      stepFigure(*model, *ws, own, pT.data(), qT.data(), flags.verticalMode,
                 flags.horizontalDirection, i, j);
      integrateFigureStep(pE.data(), qE.data(),
                          [&](const double* p, const double* q, double* pd, double* qd) {
                            exactEvaluation(*model, forcing, p, q, pd, qd);
                          });
      integrateFigureStep(pP.data(), qP.data(),
                          [&](const double* p, const double* q, double* pd, double* qd) {
                            peer->rates(*model, forcing, p, q, pd, qd);
                          });
    }
    agreement.add(std::max(scaledError(qT.data(), qP.data()), scaledError(pT.data(), pP.data())),
                  std::max(scaledError(qE.data(), qP.data()), scaledError(pE.data(), pP.data())));
  }
  EXPECT_LT(agreement.table, kTableTrajectory);
  EXPECT_LT(agreement.exact, kExactTrajectory);
}

// The drawn chain of a grab: the joints from the root to the grabbed body, where each is drawn
// and where the grabbed point is drawn, in the scene, as our drawing places them.
struct DrawnChain {
  int count = 0;
  int joints[kJointCount] = {};
  double jointX[kJointCount] = {}, jointY[kJointCount] = {};
  double pointX = 0.0, pointY = 0.0;
};
DrawnChain drawnChain(const Model& model, const double* q, const Grab& grab, double originX,
                      double originY) {
  std::vector<DrawnFrame> frames(static_cast<size_t>(model.count()));
  drawnFrames(model, q, originX, originY, drawScale(model), frames.data());
  DrawnChain chain;
  int upward[kJointCount];
  for (int b = grab.body; b != kWorld; b = model.bodies[b].parent) upward[chain.count++] = b;
  for (int n = 0; n < chain.count; ++n) {
    const int j = chain.joints[n] = upward[chain.count - 1 - n];
    chain.jointX[n] = frames[j].e;
    chain.jointY[n] = frames[j].f;
  }
  frames[grab.body].toScene(grab.x, grab.y, chain.pointX, chain.pointY);
  return chain;
}

// The pull's law from the engine's own state and mass matrix: v_P = J M^-1 p and
// 1 / m = the largest eigenvalue of J M^-1 J^T by a dense solve, the drawn geometry as ours.
HeldFigure peerPull(const Model& ours, PeerFigure& peer, const double* p, const double* q,
                    const Grab& grab, double originX, double originY, double targetX,
                    double targetY, double figureWeight) {
  HeldFigure held(kJointCount);
  held.figure = grab.figure;
  const DrawnChain chain = drawnChain(ours, q, grab, originX, originY);
  held.jointCount = chain.count;
  double M[kJointCount * kJointCount];
  peer.massMatrix(q, M);
  // Columns: jx, jy, p; solved in place by Gauss-Jordan with pivoting.
  double a[kJointCount][kJointCount + 3] = {};
  for (int r = 0; r < kJointCount; ++r) {
    for (int c = 0; c < kJointCount; ++c) a[r][c] = M[r * kJointCount + c];
    a[r][kJointCount + 2] = p[r];
  }
  double rx[kJointCount], ry[kJointCount];
  for (int n = 0; n < chain.count; ++n) {
    held.joints[n] = chain.joints[n];
    rx[n] = chain.pointX - chain.jointX[n];
    ry[n] = chain.pointY - chain.jointY[n];
    a[chain.joints[n]][kJointCount] = -ry[n];
    a[chain.joints[n]][kJointCount + 1] = rx[n];
  }
  double jx[kJointCount], jy[kJointCount];
  for (int r = 0; r < kJointCount; ++r) jx[r] = a[r][kJointCount], jy[r] = a[r][kJointCount + 1];
  for (int c = 0; c < kJointCount; ++c) {
    int pivot = c;
    for (int r = c + 1; r < kJointCount; ++r) {
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    }
    for (int k = 0; k < kJointCount + 3; ++k) std::swap(a[c][k], a[pivot][k]);
    for (int r = 0; r < kJointCount; ++r) {
      if (r == c) continue;
      const double f = a[r][c] / a[c][c];
      for (int k = c; k < kJointCount + 3; ++k) a[r][k] -= f * a[c][k];
    }
  }
  double A[2][2] = {}, v[2] = {};
  for (int r = 0; r < kJointCount; ++r) {
    const double mx = a[r][kJointCount] / a[r][r], my = a[r][kJointCount + 1] / a[r][r];
    const double qdot = a[r][kJointCount + 2] / a[r][r];
    A[0][0] += jx[r] * mx, A[0][1] += jx[r] * my, A[1][0] += jy[r] * mx, A[1][1] += jy[r] * my;
    v[0] += jx[r] * qdot, v[1] += jy[r] * qdot;
  }
  const double half = (A[0][0] - A[1][1]) / 2, shear = (A[0][1] + A[1][0]) / 2;
  const double mass = 1.0 / ((A[0][0] + A[1][1]) / 2 + std::sqrt(half * half + shear * shear));
  const double w = kPullFrequency, z = kPullDampingRatio;
  // The spring's speed, at most the top speed; the energy of the step's impulse, at most the
  // allowance (the root of s a + s^2 b = E).
  double ux = w / (2 * z) * (targetX - chain.pointX), uy = w / (2 * z) * (targetY - chain.pointY);
  const double speed = std::hypot(ux, uy);
  if (speed > kPullTopSpeed) ux *= kPullTopSpeed / speed, uy *= kPullTopSpeed / speed;
  double fx = mass * 2 * z * w * (ux - v[0]), fy = mass * 2 * z * w * (uy - v[1]);
  const double h = 2 * 0.0105, allowance = kPullStepLift * figureWeight;
  const double e1 = h * (v[0] * fx + v[1] * fy);
  const double e2 =
      0.5 * h * h * (fx * (A[0][0] * fx + A[0][1] * fy) + fy * (A[1][0] * fx + A[1][1] * fy));
  if (e1 + e2 > allowance) {
    const double s = (-e1 + std::sqrt(e1 * e1 + 4 * e2 * allowance)) / (2 * e2);
    fx *= s, fy *= s;
  }
  for (int n = 0; n < chain.count; ++n) held.torque[n] = rx[n] * fy - ry[n] * fx;
  return held;
}

// A figure pulled by the hand for 300 steps, the pointer sweeping round: the engine, given the
// torques of the same law from its own state as applied forces each step, follows our
// trajectory (and that of our recursions with exact sines).
TEST_F(Peer, APulledFigureFollowsTheSameTrajectoryFor300Steps) {
  Agreement agreement{"pulled for 300 steps"};
  double figureMass = 0.0;
  for (const Body& body : model->bodies) figureMass += body.mass;
  const double weight = figureMass * 9.80665, originX = kPulledOriginX, originY = kPulledOriginY;
  for (const Grab& grab :
       {Grab{0, kRightHand, 0.4, 0.05}, Grab{0, kTorso, 2.0, -0.3}, Grab{0, kLeftFoot, 0.6, 0.0}}) {
    double q0[kJointCount] = {-1.57}, zero[kJointCount] = {}, p0[kJointCount];
    computeMomenta(*model, *ws, p0, q0, zero);
    std::vector<double> pT(p0, p0 + kJointCount), qT(q0, q0 + kJointCount);
    std::vector<double> pE = pT, qE = qT, pP = pT, qP = qT;
    Forcing forcing(kJointCount);
    for (int step = 0; step < 300; ++step) {
      const double turn = step * 0.03;
      const double tx = originX + 5.0 * std::sin(turn), ty = originY - 5.0 * std::cos(turn);
      const HeldFigure ours = figurePull(*model, pT.data(), qT.data(), grab, tx, ty);
      stepFigure(*model, *ws, forcing, pT.data(), qT.data(), ForcingFlags{0, 0}, &ours, grab.figure,
                 3, 4);
      const auto pulled = [&](const HeldFigure& held) {
        Forcing f(kJointCount);
        setForcing(f, *model, 0, 0, 3, 4);
        addPullOfLane(f, 0, held, *model);
        return f;
      };
      const Forcing exact = pulled(
          peerPull(*model, *peer, pE.data(), qE.data(), grab, originX, originY, tx, ty, weight));
      integrateFigureStep(pE.data(), qE.data(),
                          [&](const double* p, const double* q, double* pd, double* qd) {
                            exactEvaluation(*model, exact, p, q, pd, qd);
                          });
      const Forcing theirs = pulled(
          peerPull(*model, *peer, pP.data(), qP.data(), grab, originX, originY, tx, ty, weight));
      integrateFigureStep(pP.data(), qP.data(),
                          [&](const double* p, const double* q, double* pd, double* qd) {
                            peer->rates(*model, theirs, p, q, pd, qd);
                          });
    }
    agreement.add(std::max(scaledError(qT.data(), qP.data()), scaledError(pT.data(), pP.data())),
                  std::max(scaledError(qE.data(), qP.data()), scaledError(pE.data(), pP.data())));
    // Pulled: the hand has come round with the pointer, not hung where it started.
    EXPECT_GT(std::fabs(qT[0] - q0[0]), 0.5) << "body " << grab.body;
  }
  EXPECT_LT(agreement.table, kTableTrajectory);
  EXPECT_LT(agreement.exact, kExactTrajectory);
}

TEST(PeerModel, AMissingFileIsReportedWithTheEnginesMessage) {
  try {
    PeerFigure figure("/nonexistent/figure.xml");
    FAIL() << "loaded a missing file";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("peer model"), std::string::npos) << e.what();
  }
}

}  // namespace
