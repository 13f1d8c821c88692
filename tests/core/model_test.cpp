#include <gtest/gtest.h>

#include "dynamics/momenta.h"
#include "figure_fixture.h"
#include "numerics/sine_table.h"
#include "spatial/rigid_body.h"

namespace {

using ModelTest = FigureTest;

TEST_F(ModelTest, BuildsTheSineTableAndTheWorld) {
  EXPECT_EQ(sineTable.count, kSineTableSize);
  EXPECT_NE(sineTable.entries, nullptr);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(model->worldVelocity[i], 0.0);
  const double gravity[6] = {0.0, -9.80665, 0.0, 0.0, 0.0, 0.0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(model->gravity[i], gravity[i]);
}

// The whole figure turning about the pivot, straight (every angle 0, every joint on the x axis
// at its depth in the tree): its momentum is the figure's moment of inertia about the pivot,
// summed here body by body with the parallel-axis theorem from each body's mass, centre and
// inertia about its own joint, I_k + m_k (d_k^2 + 2 d_k c_k), d_k the joint's distance out.
TEST_F(ModelTest, TheStraightFiguresMomentIsTheBodiesMomentsAboutThePivot) {
  double expected = 0.0, total = 0.0;
  for (int k = 0; k < kJointCount; ++k) {
    const Body& b = model->body[k];
    ASSERT_EQ(b.jointFrame.depth, 0.0);
    ASSERT_EQ(b.jointFrame.twistCos, 1.0);
    double d = 0.0;
    for (int j = k; j != kWorld; j = kParent[j]) d += model->body[j].jointFrame.offsetX;
    expected += b.rotInertia.zz + b.mass * (d * d + 2.0 * d * b.centreOfMass.x);
    total += b.mass;
  }
  double q[kJointCount] = {}, qdot[kJointCount] = {1.0}, p[kJointCount];
  computeMomenta(*model, *ws, p, q, qdot);
  // The table's cosine of 0 is within 1e-11 of 1 (its step): the momentum agrees to 1e-9.
  EXPECT_NEAR(p[kTorso], expected, 1e-9 * expected);
  EXPECT_NEAR(total, 10.8, 1e-12);
}

TEST_F(ModelTest, ChildListsHoldEachChildsToParentRecordsInJointOrder) {
  struct Wiring {
    int parent;
    std::vector<int> children;
  };
  const Wiring tree[] = {{kTorso, {kRightUpperArm, kLeftUpperArm, kRightUpperLeg, kLeftUpperLeg}},
                         {kRightUpperArm, {kRightLowerArm}},
                         {kRightLowerArm, {kRightHand}},
                         {kRightHand, {}},
                         {kLeftUpperArm, {kLeftLowerArm}},
                         {kLeftLowerArm, {kLeftHand}},
                         {kLeftHand, {}},
                         {kRightUpperLeg, {kRightLowerLeg}},
                         {kRightLowerLeg, {kRightFoot}},
                         {kRightFoot, {}},
                         {kLeftUpperLeg, {kLeftLowerLeg}},
                         {kLeftLowerLeg, {kLeftFoot}},
                         {kLeftFoot, {}}};
  int pointers = 0;
  for (const Wiring& w : tree) {
    const BodyScratch& parent = ws->body[w.parent];
    SCOPED_TRACE(w.parent);
    const int n = static_cast<int>(w.children.size());
    ASSERT_EQ(parent.inertiaChildren.size(), n);
    ASSERT_EQ(parent.biasChildren.size(), n);
    ASSERT_EQ(parent.forceChildren.size(), n);
    ASSERT_EQ(parent.momentumChildren.size(), n);
    for (int i = 0; i < n; ++i) {
      const BodyScratch& child = ws->body[w.children[i]];
      EXPECT_EQ(parent.inertiaChildren[i], &child.inertiaToParent);
      EXPECT_EQ(parent.biasChildren[i], &child.biasToParent);
      EXPECT_EQ(parent.forceChildren[i], &child.forceToParent);
      EXPECT_EQ(parent.momentumChildren[i], &child.momentumToParent);
    }
    pointers += 4 * n;
  }
  EXPECT_EQ(pointers, 48);
}

TEST_F(ModelTest, ParentSumsSeeLaterChangesToChildRecords) {
  BodyScratch& torso = ws->body[kTorso];
  ws->body[kLeftUpperArm].forceToParent = {{0, 0, 0, 0, 0, 0}};
  ws->body[kRightUpperArm].forceToParent = {{0, 0, 0, 0, 0, 0}};
  ws->body[kRightUpperLeg].forceToParent = {{0, 0, 0, 0, 0, 0}};
  ws->body[kLeftUpperLeg].forceToParent = {{0, 0, 0, 0, 0, 0}};
  SpatialVector sum;
  sumChildren(sum, torso.forceChildren);
  EXPECT_EQ(sum[5], 0.0);
  ws->body[kLeftUpperArm].forceToParent[5] = 2.5;
  sumChildren(sum, torso.forceChildren);
  EXPECT_EQ(sum[5], 2.5);
}

TEST(Workspaces, EachWorkspaceIsWiredToItsOwnRecordsWhateverItsLaneType) {
  Workspace a, b;
  EXPECT_EQ(a.body[kTorso].forceChildren[0], &a.body[kRightUpperArm].forceToParent);
  EXPECT_EQ(b.body[kTorso].forceChildren[0], &b.body[kRightUpperArm].forceToParent);
  WorkspaceT<Pack<4>> packed;
  for (int k = 0; k < kJointCount; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(packed.body[k].biasChildren.size(), a.body[k].biasChildren.size());
    for (int c = 0; c < a.body[k].biasChildren.size(); ++c) {
      for (int child = 0; child < kJointCount; ++child) {
        if (a.body[k].biasChildren[c] == &a.body[child].biasToParent) {
          EXPECT_EQ(packed.body[k].biasChildren[c], &packed.body[child].biasToParent);
        }
      }
    }
  }
}

}  // namespace
