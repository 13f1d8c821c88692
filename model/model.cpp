/*
 * Builds and completes Models. modelOf turns a file's description into bodies, and finishModel,
 * run last for every model, derives the child tables, the leaves-first order, both reaches and
 * each limited joint's limit stiffness and damping. The reaches and limit laws come from frames
 * with every angle 0, composed as in drawn_frames. modelFingerprint flattens what the evaluation
 * reads, so a derived kernel can check that it matches.
 */
#include "model/model.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/drawn_frames.h"
#include "numerics/exact_sine.h"

namespace {

// The child tables from the parents, children in body order.
void wireChildren(Model& model) {
  const int n = model.count();
  // Counting sort: each child adds one at its parent's index plus one, and a running sum turns
  // counts into starts. For the figure, the torso's four children give childFirst[1] = 4 and
  // children[0..4) = 1, 4, 7, 10.
  model.childFirst.assign(static_cast<size_t>(n) + 1, 0);
  for (const Body& b : model.bodies) {
    if (b.parent >= 0) ++model.childFirst[static_cast<size_t>(b.parent) + 1];
  }
  for (int b = 0; b < n; ++b) model.childFirst[b + 1] += model.childFirst[b];
  model.children.assign(static_cast<size_t>(model.childFirst[n]), 0);
  // next starts at each parent's first slot and advances as children are placed, which keeps them
  // in body order.
  std::vector<int> next(model.childFirst.begin(), model.childFirst.end() - 1);
  for (int b = 0; b < n; ++b) {
    const int parent = model.bodies[b].parent;
    if (parent >= 0) model.children[static_cast<size_t>(next[parent]++)] = b;
  }
  // Post-order: a body once the last of its children is done, with a stack of its own, so that a
  // chain of any length is walked.
  model.leavesFirst.clear();
  std::vector<std::pair<int, int>> stack;  // a body, and how many of its children are done
  // A child is pushed before its own children are counted, so a body is emitted only once every
  // child is out. For the figure this yields 3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10, 0.
  for (int root = 0; root < n; ++root) {
    if (model.bodies[root].parent >= 0) continue;
    stack.push_back({root, 0});
    while (!stack.empty()) {
      auto& [b, done] = stack.back();
      if (done < model.childFirst[b + 1] - model.childFirst[b]) {
        const int child = model.children[static_cast<size_t>(model.childFirst[b] + done)];
        ++done;
        stack.push_back({child, 0});
      } else {
        model.leavesFirst.push_back(b);
        stack.pop_back();
      }
    }
  }
}

// Each limited joint's stiffness and damping from the inertia about it of the bodies that it
// turns, held rigid with every angle 0.
void setLimitLaws(Model& model) {
  const int n = model.count();
  std::vector<DrawnFrame> frames(static_cast<size_t>(n));
  const std::vector<double> zero(static_cast<size_t>(n), 0.0);
  // bodyFrames places joints by body.x and body.y at scale 1 whatever the skin, so the limit laws
  // are always in the model's own units.
  bodyFrames(model, zero.data(), frames.data());
  const double rate = 1.0 / kLimitTimeConstant;
  for (int b = 0; b < n; ++b) {
    Body& joint = model.bodies[b];
    if (!joint.limited) continue;
    double inertia = 0.0;
    std::vector<int> subtree = {b};
    // A stack walk of b's subtree; the visiting order does not matter, since only a sum results.
    while (!subtree.empty()) {
      const int d = subtree.back();
      subtree.pop_back();
      subtree.insert(subtree.end(), model.firstChild(d), model.lastChild(d));
      const Body& body = model.bodies[d];
      const Vec3& c = body.centreOfMass;
      double x = 0.0, y = 0.0;
      frames[d].toScene(c.x, c.y, x, y);
      const double dx = x - frames[b].e, dy = y - frames[b].f;
      // Its own inertia about z through its centre, then carried to the joint.
      const double own = body.rotInertia.zz - body.mass * (c.x * c.x + c.y * c.y);
      inertia = inertia + own + body.mass * (dx * dx + dy * dy);
    }
    joint.limitStiffness = inertia * rate * rate;
    joint.limitDamping = 2.0 * kLimitDampingRatio * rate * inertia;
  }
}

}  // namespace

void finishModel(Model& model) {
  // wireChildren must run before setLimitLaws, which walks subtrees through firstChild and
  // lastChild. drawnReach is what drawScale divides by.
  wireChildren(model);
  model.reach = modelReach(model);
  model.drawnReach = sweptReach(model);
  setLimitLaws(model);
}

std::vector<double> modelFingerprint(const Model& model) {
  std::vector<double> out;
  // The output length is 13 + 32 per body: 6 velocity, 6 gravity, the scheme flag, then each
  // body's values with flags as 0 or 1. The figure's 13 bodies give 429.
  for (int i = 0; i < 6; ++i) out.push_back(model.worldVelocity[i]);
  for (int i = 0; i < 6; ++i) out.push_back(model.gravity[i]);
  out.push_back(model.scheme == Scheme::kFourthOrder ? 1.0 : 0.0);
  for (const Body& b : model.bodies) {
    const Body& t = b;
    const RotInertia& I = b.rotInertia;
    const JointFrame& f = b.jointFrame;
    const PlanarPlacement& j = t.placement;
    for (double x : {static_cast<double>(t.parent),
                     b.mass,
                     b.centreOfMass.x,
                     b.centreOfMass.y,
                     b.centreOfMass.z,
                     I.xx,
                     I.xy,
                     I.xz,
                     I.yy,
                     I.yz,
                     I.zz,
                     f.offsetX,
                     f.depth,
                     f.twistSin,
                     f.twistCos,
                     t.placedAnywhere ? 1.0 : 0.0,
                     j.x,
                     j.y,
                     j.z,
                     j.yawSin,
                     j.yawCos,
                     j.twistSin,
                     j.twistCos,
                     t.damping,
                     t.target,
                     t.stiffness,
                     t.gridDamping ? 1.0 : 0.0,
                     t.limited ? 1.0 : 0.0,
                     t.lower,
                     t.upper,
                     t.limitStiffness,
                     t.limitDamping}) {
      out.push_back(x);
    }
  }
  return out;
}

double modelReach(const Model& model) {
  // Every body's frame with every angle 0, each centre of mass measured from its root's joint.
  const int n = model.count();
  std::vector<DrawnFrame> frames(static_cast<size_t>(n));
  const std::vector<double> zero(static_cast<size_t>(n), 0.0);
  // drawnFrames follows the skin when sprites are set, so for the built-in figure the reach is in
  // the skin's drawn units.
  drawnFrames(model, zero.data(), 0.0, 0.0, 1.0, frames.data());
  std::vector<int> root(static_cast<size_t>(n));
  double reach = 0.0;
  for (int b = 0; b < n; ++b) {
    const int parent = model.bodies[b].parent;
    // Parents come first, so root[parent] is already set; each centre is measured from its root's
    // joint origin.
    root[b] = parent < 0 ? b : root[parent];
    const Vec3& centre = model.bodies[b].centreOfMass;
    double x = 0.0, y = 0.0;
    frames[b].toScene(centre.x, centre.y, x, y);
    const double dx = x - frames[root[b]].e, dy = y - frames[root[b]].f;
    reach = std::max(reach, std::sqrt(dx * dx + dy * dy));
  }
  return reach;
}

double sweptReach(const Model& model) {
  std::vector<double> chain(static_cast<size_t>(model.count()));
  double reach = 0.0;
  for (int b = 0; b < model.count(); ++b) {
    const Body& body = model.bodies[b];
    // chain sums the joint offsets from the World; by the triangle inequality, no angles put this
    // joint farther out.
    chain[b] = (body.parent < 0 ? 0.0 : chain[body.parent]) + std::hypot(body.x, body.y);
    double extent = std::hypot(body.centreOfMass.x, body.centreOfMass.y);
    for (const VisualShape& shape : body.visuals) {
      // A shape's corners lie within half its diagonal of its centre. A shape at (0.5, 0) sized 1
      // by 0.2 reaches 0.5 + 0.51 = 1.01.
      extent = std::max(extent,
                        std::hypot(shape.x, shape.y) + 0.5 * std::hypot(shape.sizeX, shape.sizeY));
    }
    reach = std::max(reach, chain[b] + extent);
  }
  return reach;
}

double pushTorque(const Model& model) {
  double mass = 0.0;
  for (const Body& b : model.bodies) mass = mass + b.mass;
  // A fifth of the total weight times the reach: mass 10 at reach 1 gives 0.2 × 10 × 9.80665 ≈
  // 19.6.
  return 0.2 * mass * 9.80665 * model.reach;
}

bool modelOf(const ModelDescription& description, Model& model, std::string& error) {
  const int n = static_cast<int>(description.bodies.size());
  if (n == 0) {
    error = "no body moves: the model has no joint that turns";
    return false;
  }
  // These two checks return before model is reset; a bad parent found later returns with model
  // partly filled.
  if (n > kMostBodies) {
    error = std::to_string(n) + " bodies, more than a model may have (" +
            std::to_string(kMostBodies) + ")";
    return false;
  }
  model = Model{};
  model.name = description.name;
  model.scheme = description.scheme;
  model.substeps = description.scheme == Scheme::kFourthOrder ? description.substeps : 1;
  model.gravity = {{0.0, -9.80665, 0.0, 0.0, 0.0, 0.0}};
  model.bodies.resize(static_cast<size_t>(n));
  for (int b = 0; b < n; ++b) {
    const BodyDescription& d = description.bodies[b];
    // A parent of -1 is the World. Requiring parent < b keeps every body after its parent, which
    // wireChildren, modelReach and sweptReach rely on.
    if (d.parent < -1 || d.parent >= b) {
      error = "body " + std::to_string(b) + " comes before its parent";
      return false;
    }
    Body& t = model.bodies[b];
    t.parent = d.parent;
    const double m = d.mass, cx = d.centre[0], cy = d.centre[1], cz = d.centre[2];
    // The inertia about the joint: the parallel-axis theorem from the centre of mass.
    t.mass = m;
    t.centreOfMass = {cx, cy, cz};
    // The given inertia about the centre is moved to the joint. Each diagonal term gains m times
    // the squared distance off its axis, and each product loses m times its coordinate pair.
    t.rotInertia = {d.inertia[0] + m * (cy * cy + cz * cz),
                    d.inertia[1] - m * cx * cy,
                    d.inertia[2] - m * cx * cz,
                    d.inertia[3] + m * (cx * cx + cz * cz),
                    d.inertia[4] - m * cy * cz,
                    d.inertia[5] + m * (cx * cx + cy * cy)};
    // A flipped joint has twist cos -1, and on the x-axis form its depth is z instead of -z.
    const double twistCos = d.flipped ? -1.0 : 1.0;
    if (d.y == 0.0 && d.yaw == 0.0) {
      // On the parent's x axis: the figure's own form, r = Rx (offsetX, 0, -depth).
      t.jointFrame = {d.x, d.flipped ? d.z : -d.z, 0.0, twistCos};
    } else {
      // Any y or yaw makes the placement general; jointFrame then keeps only the twist.
      t.placedAnywhere = true;
      t.placement = {d.x, d.y, d.z, d.yawSin, d.yawCos, 0.0, twistCos};
      t.jointFrame = {0.0, 0.0, 0.0, twistCos};
    }
    t.damping = d.damping;
    t.gridDamping = d.gridDamping;
    t.target = d.springTarget;
    t.stiffness = d.springStiffness;
    t.initialAngle = d.initialAngle;
    t.initialVelocity = d.initialVelocity;
    t.limbTorqueSign = d.limbSign;
    t.limited = d.limited;
    t.lower = d.lower;
    t.upper = d.upper;
    // An effort of 0 or less keeps the infinite default, meaning no bound.
    if (d.effort > 0.0) t.effort = d.effort;
    t.visuals = d.visuals;
    t.x = d.x;
    t.y = d.y;
    t.yaw = d.yaw;
    t.flipped = d.flipped;
  }
  finishModel(model);
  // Set after finishModel, because pushTorque reads model.reach.
  model.keyTorque = description.keyTorque > 0.0 ? description.keyTorque : pushTorque(model);
  return true;
}
