/*
 * Tests of the generic dynamics on the built-in figure: the conversion from joint rates to momenta
 * (computeMomenta), the evaluation of momentum and angle rates (evaluateDynamics), and the checks
 * that refuse data sized for another model. DynamicsTest wraps both algorithms over the suite's
 * one shared workspace and forcing record. Some tests read that workspace's per-body scratch, so
 * those reads show only the most recent evaluate call. FigureTest's SetUp zeroes the external
 * torques and sets the damping to 3.0 before each test, but a change made within a test lasts
 * until it is undone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "dynamics/controller.h"
#include "dynamics/evaluation.h"
#include "dynamics/momenta.h"
#include "figure_fixture.h"
#include "reference.h"
#include "spatial/rigid_body.h"
#include "stepping/batch.h"
#include "stepping/held_pull.h"

namespace {

using Joints = std::array<double, kJointCount>;

class DynamicsTest : public FigureTest {
 protected:
  // p = M(q) qdot. The arguments go model, workspace, p, q, qdot, so the output comes before the
  // inputs.
  Joints momenta(const Joints& q, const Joints& qdot) {
    Joints p;
    computeMomenta(*model, *ws, p.data(), q.data(), qdot.data());
    return p;
  }
  struct Rates {
    Joints pdot, qdot;
  };
  // m replaces the fixture's model for this one call only. The forcing record is the shared one,
  // so whatever a test has set in it applies here.
  Rates evaluate(const Joints& p, const Joints& q, const Model* m = nullptr) {
    Rates r;
    evaluateDynamics(m ? *m : *model, *ws, *forcing, p.data(), q.data(), r.pdot.data(),
                     r.qdot.data());
    return r;
  }
  // Draws each joint independently from rnd.uniform(-scale, scale).
  Joints random(double scale) {
    Joints v;
    for (double& x : v) x = rnd.uniform(-scale, scale);
    return v;
  }
  static double dot(const Joints& a, const Joints& b) {
    double s = 0.0;
    for (int k = 0; k < kJointCount; ++k) s += a[k] * b[k];
    return s;
  }
  Random rnd;
};

Joints unit(int k) {
  Joints v{};
  v[k] = 1.0;
  return v;
}

// At zero angles a unit rate at a single joint gives one column of the mass matrix. For the right
// hand only joints 0 to 3 carry momentum, and each is 0.1 less than the one before.
TEST_F(DynamicsTest, MomentaOfSingleJointRatesAtZeroAngles) {
  struct Case {
    int joint;
    Joints p;
  };
  const Case cases[] = {
      {kRightHand, {0.366, 0.266, 0.166, 0.066, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {kRightFoot, {1.83, 0, 0, 0, 0, 0, 0, 1.33, 0.83, 0.33, 0, 0, 0}},
      {kTorso,
       {49.964, 6.426, 2.396, 0.366, 6.426, 2.396, 0.366, 10.426, 5.596, 1.83, 6.426, 2.396,
        0.366}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.joint);
    const Joints p = momenta(Joints{}, unit(c.joint));
    for (int k = 0; k < kJointCount; ++k) EXPECT_NEAR(p[k], c.p[k], 1e-8) << "joint " << k;
  }
}

TEST_F(DynamicsTest, ZeroVelocitiesGiveZeroMomentaAtAnyAngles) {
  for (int trial = 0; trial < 5; ++trial) {
    const Joints p = momenta(random(3.0), Joints{});
    for (double x : p) EXPECT_EQ(x, 0.0);
  }
}

// pa.b = bᵀM a and pb.a = aᵀM b, so equality shows M is symmetric, and pa.a > 0 shows it is
// positive. Adding 1.234 to q[0] turns the torso, and the momenta must stay the same to 1e-12.
TEST_F(DynamicsTest, MassMatrixIsSymmetricPositiveDefiniteAndIndependentOfTheTorsoAngle) {
  for (int trial = 0; trial < 20; ++trial) {
    Joints q = random(2.0);
    const Joints a = random(1.0), b = random(1.0);
    const Joints pa = momenta(q, a), pb = momenta(q, b);
    EXPECT_NEAR(dot(pa, b), dot(pb, a), 1e-12);
    EXPECT_GT(dot(pa, a), 0.0);
    q[0] += 1.234;
    const Joints turned = momenta(q, a);
    for (int k = 0; k < kJointCount; ++k) EXPECT_NEAR(turned[k], pa[k], 1e-12);
  }
}

// Evaluation solves M qdot = p, so feeding it the momenta of rates w must give back w.
TEST_F(DynamicsTest, EvaluationInvertsTheMomentumConversion) {
  for (int trial = 0; trial < 20; ++trial) {
    const Joints q = random(3.0), w = random(1.0);
    const Rates r = evaluate(momenta(q, w), q);
    for (int k = 0; k < kJointCount; ++k) EXPECT_NEAR(r.qdot[k], w[k], 1e-13) << k;
  }
}

// After an evaluation, axis component 5 of the articulated inertia times the body velocity, plus
// the bias sum, must equal that joint's momentum.
TEST_F(DynamicsTest, JointMomentumIsTheSubtreeMomentumAlongTheAxis) {
  const Joints p = random(2.0), q = random(3.0);
  evaluate(p, q);
  for (int b = 0; b < kJointCount; ++b) {
    const BodyScratch& S = ws->body[b];
    Mat6 I;
    unpack(I, S.articulatedInertia);
    const SpatialVector h = multiply(I, S.bodyVelocity);
    EXPECT_NEAR(h[5] + S.biasSum[5], p[b], 1e-12) << b;
  }
}

// With zero momenta the velocities are exactly zero. pdot then has no velocity terms and is bit
// for bit the sum of the three applied parts, which is why EXPECT_EQ is used rather than a
// tolerance.
TEST_F(DynamicsTest, ZeroMomentaGiveZeroVelocitiesAndStaticRates) {
  const Joints q = random(3.0);
  const Rates r = evaluate(Joints{}, q);
  for (int k = 0; k < kJointCount; ++k) {
    EXPECT_EQ(r.qdot[k], 0.0);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(ws->body[k].bodyVelocity[i], 0.0);
    EXPECT_EQ(r.pdot[k],
              ws->body[k].totalForce[5] + ws->jointTorque[k] + forcing->externalTorque[k]);
  }
}

// T(p, q) = 0.5 p . qdot(p, q), the kinetic energy in canonical coordinates.
TEST_F(DynamicsTest, MomentumRatesFollowTheCanonicalEquations) {
  // Checks pdot = -∂T/∂q + applied, taking ∂T/∂q by a central difference with h = 0.01. The
  // tolerance of 1e-3 |dT| + 1e-4 absorbs the difference's O(h²) error. At the torso both sides
  // must vanish, since M does not depend on the torso angle.
  for (int trial = 0; trial < 5; ++trial) {
    const Joints p = random(2.0), q = random(1.5);
    const Rates r = evaluate(p, q);
    Joints applied;
    for (int k = 0; k < kJointCount; ++k) {
      applied[k] = ws->body[k].totalForce[5] + ws->jointTorque[k] + forcing->externalTorque[k];
    }
    for (int k = 0; k < kJointCount; ++k) {
      const double h = 0.01;
      Joints plus = q, minus = q;
      plus[k] += h;
      minus[k] -= h;
      const double dT =
          (0.5 * dot(p, evaluate(p, plus).qdot) - 0.5 * dot(p, evaluate(p, minus).qdot)) / (2 * h);
      const double lhs = r.pdot[k] - applied[k];
      if (k == kTorso) {
        EXPECT_NEAR(lhs, 0.0, 1e-12);
        EXPECT_NEAR(dT, 0.0, 1e-9);
      } else {
        EXPECT_NEAR(lhs, -dT, 1e-3 * std::fabs(dT) + 1e-4) << "joint " << k;
      }
    }
  }
}

TEST_F(DynamicsTest, ExternalTorqueChangesOnlyItsOwnRate) {
  const Joints p = random(2.0), q = random(3.0);
  const Rates base = evaluate(p, q);
  for (int k = 0; k < kJointCount; ++k) {
    // The torque goes back to 0 before the next joint, so that only one joint is pushed at a time.
    forcing->externalTorque[k] = 7.5;
    const Rates pushed = evaluate(p, q);
    forcing->externalTorque[k] = 0.0;
    for (int j = 0; j < kJointCount; ++j) {
      EXPECT_EQ(pushed.qdot[j], base.qdot[j]);
      if (j == k) {
        EXPECT_NEAR(pushed.pdot[j] - base.pdot[j], 7.5, 1e-12);
      } else {
        EXPECT_EQ(pushed.pdot[j], base.pdot[j]);
      }
    }
  }
}

// qdot must be bit for bit unchanged. pdot must differ at every joint, which confirms that
// gravity, damping and torque all reach every rate.
TEST_F(DynamicsTest, VelocitiesDoNotDependOnGravityDampingOrTorques) {
  const Joints p = random(2.0), q = random(3.0);
  const Rates base = evaluate(p, q);
  Model weightless = *model;
  weightless.gravity = {{0, 0, 0, 0, 0, 0}};
  forcing->gridDamping = 21.0;
  for (double& t : forcing->externalTorque) t = -100.0;
  const Rates other = evaluate(p, q, &weightless);
  for (int k = 0; k < kJointCount; ++k) {
    EXPECT_EQ(other.qdot[k], base.qdot[k]);
    EXPECT_NE(other.pdot[k], base.pdot[k]);
  }
}

// A leaf has no children, so its articulated inertia must equal the rigid inertia assembled from
// an empty child list. All 21 packed entries of the symmetric 6x6 are compared.
TEST_F(DynamicsTest, LeavesHaveRigidInertiaAndNoBias) {
  evaluate(random(2.0), random(3.0));
  for (int leaf : {kRightHand, kLeftHand, kRightFoot, kLeftFoot}) {
    const Body& b = model->bodies[leaf];
    PackedInertia rigid;
    const std::vector<const PackedInertia*> none;
    assembleInertia(rigid, none, b.mass, b.rotInertia, b.centreOfMass);
    for (int i = 0; i < 21; ++i) EXPECT_EQ(ws->body[leaf].articulatedInertia[i], rigid[i]);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(ws->body[leaf].biasSum[i], 0.0);
  }
}

// A workspace, a stepper or the pull's records sized for another model are refused at the
// algorithms' entry, with one line.
TEST_F(DynamicsTest, DataOfAnotherModelIsRefused) {
  // One body short, so the messages below expect 12 against 13.
  Workspace small(kJointCount - 1);
  const Joints p = random(1.0), q = random(1.0);
  Joints pdot, qdot;
  EXPECT_DEATH(
      evaluateDynamics(*model, small, *forcing, p.data(), q.data(), pdot.data(), qdot.data()),
      "figures: a workspace of 12 bodies used with a model of 13");
  EXPECT_DEATH(computeMomenta(*model, small, pdot.data(), q.data(), p.data()),
               "a workspace of 12 bodies");
  // A stepper and the pull's records, made for another model.
  Model shorter = *model;
  // Dropping the last body makes the stepper and scratch built from shorter sized for 12 bodies.
  shorter.bodies.pop_back();
  const auto stepper = makeStepper(1, shorter);
  std::vector<double> momenta(kJointCount, 0.1), angles(kJointCount, 0.2);
  const FigureBlock block{momenta.data(), angles.data(), 1, 1};
  KeyTorques keys(kJointCount);
  EXPECT_DEATH(stepper->step(*model, block, keys, nullptr, 0, 1),
               "figures: a stepper of 12 bodies used with a model of 13");
  PullScratch scratch(shorter);
  HeldFigure held(kJointCount);
  HeldPoint point;
  point.grab = {0, 1, 0.0, 0.0};
  EXPECT_DEATH(pullOf(*model, scratch, block, point, held), "the pull's scratch of 12 bodies");
  PullScratch fitting(*model);
  HeldFigure fewer(kJointCount - 1);
  EXPECT_DEATH(pullOf(*model, fitting, block, point, fewer), "a held figure of 12 bodies");
}

// Evaluating a different figure in between must leave no trace in the shared workspace, so the
// results must match bit for bit.
TEST_F(DynamicsTest, EvaluationDoesNotDependOnThePreviousFigure) {
  const Joints p = random(2.0), q = random(3.0);
  const Rates first = evaluate(p, q);
  evaluate(random(5.0), random(5.0));
  const Rates again = evaluate(p, q);
  EXPECT_EQ(first.pdot, again.pdot);
  EXPECT_EQ(first.qdot, again.qdot);
}

}  // namespace
