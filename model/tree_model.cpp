/*
 * Builds the per-body tree records that the dynamics read, either from the built-in figure's
 * tables (humanoidTreeModel) or from a file's description (treeModelOf). treeModelOf rejects an
 * empty model, one above kMostBodies, and any body whose parent is not an earlier body. It then
 * moves each body's inertia to its joint, picks a joint-frame form, and takes the key torque from
 * pushTorque unless the file gives one. Both builders end with wireChildren, which reads only the
 * parent fields, so it must run after every parent is set.
 */
#include "model/tree_model.h"

#include <algorithm>
#include <cmath>

#include "numerics/exact_sine.h"

namespace {

// The child tables from the parents, children in body order.
void wireChildren(TreeModel& model) {
  // Counts each parent's children one slot ahead, then takes prefix sums. For parents {-1, 0, 0,
  // 1} this gives childFirst {0, 2, 3, 3, 3}, and body b's children sit in children[childFirst[b]]
  // up to children[childFirst[b + 1]].
  const int n = model.count();
  model.childFirst.assign(static_cast<size_t>(n) + 1, 0);
  for (const TreeBody& b : model.bodies) {
    if (b.parent >= 0) ++model.childFirst[static_cast<size_t>(b.parent) + 1];
  }
  for (int b = 0; b < n; ++b) model.childFirst[b + 1] += model.childFirst[b];
  model.children.assign(static_cast<size_t>(model.childFirst[n]), 0);
  // Each body's next free slot, starting at its first one; filling in increasing b keeps every
  // child list in body order.
  std::vector<int> next(model.childFirst.begin(), model.childFirst.end() - 1);
  for (int b = 0; b < n; ++b) {
    const int parent = model.bodies[b].parent;
    if (parent >= 0) model.children[static_cast<size_t>(next[parent]++)] = b;
  }
}

}  // namespace

TreeModel humanoidTreeModel(const Model& model) {
  TreeModel tree;
  tree.name = "humanoid";
  tree.worldVelocity = model.worldVelocity;
  tree.gravity = model.gravity;
  tree.bodies.resize(kJointCount);
  for (int b = 0; b < kJointCount; ++b) {
    TreeBody& body = tree.bodies[b];
    body.parent = kParent[b];
    body.body = model.body[b];
    body.damping = kLimbDamping;
    body.target = kPostureTarget[b];
    body.stiffness = kPostureStiffness[b];
    // Only the Torso takes the grid-place damping.
    body.gridDamping = b == kTorso;
  }
  tree.bodies[kRightUpperArm].limbTorqueSign = -1;
  tree.bodies[kLeftUpperArm].limbTorqueSign = 1;
  tree.bodies[kRightUpperLeg].limbTorqueSign = -1;
  tree.bodies[kLeftUpperLeg].limbTorqueSign = 1;
  tree.bodies[kTorso].initialAngle = -1.57;
  wireChildren(tree);
  return tree;
}

double modelReach(const ModelDescription& description) {
  // Every body's frame in the World with every angle 0: origin, heading and the sign of its y
  // (turned over where a joint turns about -z), from its parent's.
  const size_t n = description.bodies.size();
  // Relies on each parent's entries being filled before its child's, which holds only when parents
  // come first.
  std::vector<double> ox(n), oy(n), heading(n), sign(n), rootX(n), rootY(n);
  double reach = 0.0;
  for (size_t b = 0; b < n; ++b) {
    const BodyDescription& d = description.bodies[b];
    const int p = d.parent;
    const double px = p < 0 ? 0.0 : ox[p], py = p < 0 ? 0.0 : oy[p];
    const double h = p < 0 ? 0.0 : heading[p], s = p < 0 ? 1.0 : sign[p];
    ox[b] = px + std::cos(h) * d.x - std::sin(h) * s * d.y;
    oy[b] = py + std::sin(h) * d.x + std::cos(h) * s * d.y;
    heading[b] = h + s * d.yaw;
    // A flipped joint mirrors y for the body and all its descendants, and reverses the sense in
    // which their yaws turn the heading.
    sign[b] = d.flipped ? -s : s;
    rootX[b] = p < 0 ? ox[b] : rootX[p];
    rootY[b] = p < 0 ? oy[b] : rootY[p];
    const double cx =
        ox[b] + std::cos(heading[b]) * d.centre[0] - std::sin(heading[b]) * sign[b] * d.centre[1];
    const double cy =
        oy[b] + std::sin(heading[b]) * d.centre[0] + std::cos(heading[b]) * sign[b] * d.centre[1];
    // The reach is the largest in-plane distance, with all angles 0, from any body's centre of
    // mass to the joint origin of its chain's root; z is ignored.
    reach = std::max(reach, std::hypot(cx - rootX[b], cy - rootY[b]));
  }
  return reach;
}

double pushTorque(const ModelDescription& description) {
  double mass = 0.0;
  for (const BodyDescription& d : description.bodies) mass = mass + d.mass;
  // A fifth of the model's weight times its reach: 10 kg with a reach of 1 m gives 0.2 × 10 ×
  // 9.80665 × 1 ≈ 19.6 N·m.
  return 0.2 * mass * 9.80665 * modelReach(description);
}

bool treeModelOf(const ModelDescription& description, TreeModel& model, std::string& error) {
  const int n = static_cast<int>(description.bodies.size());
  if (n == 0) {
    error = "no body moves: the model has no joint that turns";
    return false;
  }
  if (n > kMostBodies) {
    error = std::to_string(n) + " bodies, more than a model may have (" +
            std::to_string(kMostBodies) + ")";
    return false;
  }
  model = TreeModel{};
  model.name = description.name;
  model.gravity = {{0.0, -9.80665, 0.0, 0.0, 0.0, 0.0}};
  model.keyTorque = description.keyTorque > 0.0 ? description.keyTorque : pushTorque(description);
  model.reach = modelReach(description);
  model.bodies.resize(static_cast<size_t>(n));
  for (int b = 0; b < n; ++b) {
    const BodyDescription& d = description.bodies[b];
    // Parent -1 or an earlier body, so that passes in increasing order meet every parent before
    // its children.
    if (d.parent < -1 || d.parent >= b) {
      error = "body " + std::to_string(b) + " comes before its parent";
      return false;
    }
    TreeBody& t = model.bodies[b];
    t.parent = d.parent;
    const double m = d.mass, cx = d.centre[0], cy = d.centre[1], cz = d.centre[2];
    // The inertia about the joint: the parallel-axis theorem from the centre of mass.
    t.body.mass = m;
    t.body.centreOfMass = {cx, cy, cz};
    // Parallel-axis shift from the centre of mass to the joint. For example, m = 2 and c = (0.5,
    // 0, 0) leave xx unchanged and add 0.5 to yy and zz.
    t.body.rotInertia = {d.inertia[0] + m * (cy * cy + cz * cz),
                         d.inertia[1] - m * cx * cy,
                         d.inertia[2] - m * cx * cz,
                         d.inertia[3] + m * (cx * cx + cz * cz),
                         d.inertia[4] - m * cy * cz,
                         d.inertia[5] + m * (cx * cx + cy * cy)};
    // The cosine of the half turn about x: -1 where flipped, 1 otherwise.
    const double twistCos = d.flipped ? -1.0 : 1.0;
    // A joint on the parent's x axis with no yaw keeps the compact form, whose depth changes sign
    // with the flip. Any other joint takes the full placement, with its yaw's sine and cosine from
    // portableSinCos as in setYaw.
    if (d.y == 0.0 && d.yaw == 0.0) {
      // On the parent's x axis: the figure's own form, r = Rx (offsetX, 0, -depth).
      t.body.jointFrame = {d.x, d.flipped ? d.z : -d.z, 0.0, twistCos};
    } else {
      t.placedAnywhere = true;
      double yawSin = 0.0, yawCos = 1.0;
      portableSinCos(d.yaw, yawSin, yawCos);
      t.placement = {d.x, d.y, d.z, yawSin, yawCos, 0.0, twistCos};
      t.body.jointFrame = {0.0, 0.0, 0.0, twistCos};
    }
    t.damping = d.damping;
    t.target = d.springTarget;
    t.stiffness = d.springStiffness;
    t.initialAngle = d.initialAngle;
    t.initialVelocity = d.initialVelocity;
    t.visuals = d.visuals;
    t.x = d.x;
    t.y = d.y;
    t.yaw = d.yaw;
    t.flipped = d.flipped;
  }
  wireChildren(model);
  return true;
}
