#include <gtest/gtest.h>

#include <vector>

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
    const Body& b = model->bodies[k];
    ASSERT_EQ(b.jointFrame.depth, 0.0);
    ASSERT_EQ(b.jointFrame.twistCos, 1.0);
    double d = 0.0;
    for (int j = k; j != kWorld; j = kParent[j]) d += model->bodies[j].jointFrame.offsetX;
    expected += b.rotInertia.zz + b.mass * (d * d + 2.0 * d * b.centreOfMass.x);
    total += b.mass;
  }
  double q[kJointCount] = {}, qdot[kJointCount] = {1.0}, p[kJointCount];
  computeMomenta(*model, *ws, p, q, qdot);
  // The table's cosine of 0 is within 1e-11 of 1 (its step): the momentum agrees to 1e-9.
  EXPECT_NEAR(p[kTorso], expected, 1e-9 * expected);
  EXPECT_NEAR(total, 10.8, 1e-12);
}

TEST_F(ModelTest, ChildTablesHoldEachBodysChildrenInJointOrder) {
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
  int links = 0;
  for (const Wiring& w : tree) {
    SCOPED_TRACE(w.parent);
    const std::vector<int> children(model->firstChild(w.parent), model->lastChild(w.parent));
    EXPECT_EQ(children, w.children);
    links += static_cast<int>(children.size());
  }
  EXPECT_EQ(links, 12);
}

// The child tables of any tree, from its parents alone: each body's children in body order, and
// the order of the inward passes.
TEST(ChildTables, EveryBodysChildrenInBodyOrder) {
  Model tree;
  for (const int parent : {kWorld, 0, kWorld, 0, 1, 0, 3, 1}) {
    Body body;
    body.parent = parent;
    body.mass = 1.0;
    tree.bodies.push_back(body);
  }
  finishModel(tree);
  const std::vector<std::vector<int>> expected = {{1, 3, 5}, {4, 7}, {}, {6}, {}, {}, {}, {}};
  for (int b = 0; b < tree.count(); ++b) {
    EXPECT_EQ(std::vector<int>(tree.firstChild(b), tree.lastChild(b)), expected[b]) << b;
  }
  // The inward passes' order: every body after all its children, each root's subtree whole.
  EXPECT_EQ(tree.leavesFirst, (std::vector<int>{4, 7, 1, 6, 3, 5, 0, 2}));
}

}  // namespace
