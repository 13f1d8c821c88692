// Every bundled model read by our reader and by urdfdom gives the same robot. urdfdom's raw values
// (link frames as quaternions, inertias in their inertial frames) are carried into the root's
// frame here, link by link; ours are carried there from each body's x, y, z, yaw and flip. Both
// must then place every body, axis, mass and inertia alike.
#include <gtest/gtest.h>
#include <urdf_parser/urdf_parser.h>

#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "urdf/urdf_reader.h"

namespace {

struct M3 {
  double m[3][3] = {};
};
struct V3 {
  double v[3] = {};
};

M3 times(const M3& a, const M3& b) {
  M3 c;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) c.m[i][j] += a.m[i][k] * b.m[k][j];
  return c;
}
M3 transpose(const M3& a) {
  M3 t;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) t.m[i][j] = a.m[j][i];
  return t;
}
V3 times(const M3& a, const V3& u) {
  V3 w;
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) w.v[i] += a.m[i][k] * u.v[k];
  return w;
}
V3 plus(const V3& a, const V3& b) {
  return {{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2]}};
}
V3 scaled(double s, const V3& a) {
  return {{s * a.v[0], s * a.v[1], s * a.v[2]}};
}
M3 unit() {
  M3 e;
  for (int i = 0; i < 3; ++i) e.m[i][i] = 1.0;
  return e;
}

// The rotation of a unit quaternion.
M3 fromQuaternion(const urdf::Rotation& q) {
  const double w = q.w, x = q.x, y = q.y, z = q.z;
  M3 r;
  r.m[0][0] = 1 - 2 * (y * y + z * z);
  r.m[0][1] = 2 * (x * y - w * z);
  r.m[0][2] = 2 * (x * z + w * y);
  r.m[1][0] = 2 * (x * y + w * z);
  r.m[1][1] = 1 - 2 * (x * x + z * z);
  r.m[1][2] = 2 * (y * z - w * x);
  r.m[2][0] = 2 * (x * z - w * y);
  r.m[2][1] = 2 * (y * z + w * x);
  r.m[2][2] = 1 - 2 * (x * x + y * y);
  return r;
}
V3 fromVector(const urdf::Vector3& p) {
  return {{p.x, p.y, p.z}};
}

struct Frame {
  M3 r = unit();
  V3 p;
};
Frame then(const Frame& outer, const M3& r, const V3& p) {
  return {times(outer.r, r), plus(times(outer.r, p), outer.p)};
}

// A mass's inertia about a point d away: m (|d|^2 E - d d^T).
M3 shifted(double m, const V3& d) {
  M3 s;
  const double dd = d.v[0] * d.v[0] + d.v[1] * d.v[1] + d.v[2] * d.v[2];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) s.m[i][j] = m * ((i == j ? dd : 0.0) - d.v[i] * d.v[j]);
  return s;
}

void expectNear(const V3& a, const V3& b, const std::string& what) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(a.v[i], b.v[i], 1e-12) << what << " [" << i << "]";
}
void expectNear(const M3& a, const M3& b, const std::string& what) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      EXPECT_NEAR(a.m[i][j], b.m[i][j], 1e-12) << what << " [" << i << "][" << j << "]";
}

std::string contents(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class UrdfAgreesWithUrdfdom : public testing::TestWithParam<const char*> {};

TEST_P(UrdfAgreesWithUrdfdom, OnEveryBodyJointMassAndInertia) {
  const std::string path = std::string(FIGURES_MODELS_DIR) + "/" + GetParam();
  const std::string text = contents(path);
  ASSERT_FALSE(text.empty()) << path;
  ModelDescription ours;
  std::string error;
  ASSERT_TRUE(readUrdf(text, path, ours, error)) << error;
  const urdf::ModelInterfaceSharedPtr theirs = urdf::parseURDF(text);
  ASSERT_TRUE(theirs) << path;
  EXPECT_EQ(ours.name, theirs->getName());

  // urdfdom's links in the root's frame at angle 0, each with the turning link it moves with
  // (itself after a revolute or continuous joint, else its parent's; none on the root).
  struct Place {
    urdf::LinkConstSharedPtr link;
    Frame frame;
    std::string mover;
  };
  std::vector<Place> places = {{theirs->getRoot(), {}, ""}};
  for (size_t i = 0; i < places.size(); ++i) {
    const Place place = places[i];
    for (const urdf::JointSharedPtr& joint : place.link->child_joints) {
      const urdf::Pose& o = joint->parent_to_joint_origin_transform;
      const bool turns =
          joint->type == urdf::Joint::REVOLUTE || joint->type == urdf::Joint::CONTINUOUS;
      places.push_back({theirs->getLink(joint->child_link_name),
                        then(place.frame, fromQuaternion(o.rotation), fromVector(o.position)),
                        turns ? joint->child_link_name : place.mover});
    }
  }
  std::map<std::string, const Place*> placeOf;
  for (const Place& place : places) placeOf[place.link->name] = &place;

  // Ours in the root's frame: each body's frame is its parent's, moved to (x, y, z), turned by
  // yaw about z and, flipped, by pi about x.
  std::vector<Frame> frames;
  std::set<std::string> names;
  for (size_t b = 0; b < ours.bodies.size(); ++b) {
    const BodyDescription& body = ours.bodies[b];
    ASSERT_LT(body.parent, static_cast<int32_t>(b)) << body.name << ": parents come first";
    const Frame parent = body.parent < 0 ? Frame{} : frames[static_cast<size_t>(body.parent)];
    M3 turn = unit();
    turn.m[0][0] = turn.m[1][1] = std::cos(body.yaw);
    turn.m[1][0] = std::sin(body.yaw);
    turn.m[0][1] = -std::sin(body.yaw);
    M3 flip = unit();
    if (body.flipped) flip.m[1][1] = flip.m[2][2] = -1.0;
    frames.push_back(then(parent, times(turn, flip), {{body.x, body.y, body.z}}));
    names.insert(body.name);
  }

  std::set<std::string> movers;
  for (const Place& place : places)
    if (!place.mover.empty()) movers.insert(place.mover);
  EXPECT_EQ(names, movers);

  for (size_t b = 0; b < ours.bodies.size(); ++b) {
    const BodyDescription& body = ours.bodies[b];
    const Frame& frame = frames[b];
    ASSERT_TRUE(placeOf.count(body.name)) << body.name;
    const Place& place = *placeOf[body.name];
    const urdf::JointConstSharedPtr joint = place.link->parent_joint;
    ASSERT_TRUE(joint) << body.name;

    const std::string parentMover = placeOf[joint->parent_link_name]->mover;
    EXPECT_EQ(body.parent < 0 ? std::string() : ours.bodies[static_cast<size_t>(body.parent)].name,
              parentMover)
        << body.name;
    expectNear(frame.p, place.frame.p, body.name + " joint origin");
    // The body's z is the joint's axis; its x and y are the link's, or turned by pi about x.
    const double length = std::sqrt(joint->axis.x * joint->axis.x + joint->axis.y * joint->axis.y +
                                    joint->axis.z * joint->axis.z);
    const V3 axis = times(place.frame.r, scaled(1.0 / length, fromVector(joint->axis)));
    expectNear(times(frame.r, V3{{0, 0, 1}}), axis, body.name + " axis");
    const M3 relative = times(transpose(frame.r), place.frame.r);
    M3 expected = unit();
    if (joint->axis.z < 0) expected.m[1][1] = expected.m[2][2] = -1.0;
    expectNear(relative, expected, body.name + " link frame in the body's");
    EXPECT_EQ(body.damping, joint->dynamics ? joint->dynamics->damping : 0.0) << body.name;

    // The links that move with it: their masses, centres and inertias, in the root's frame.
    double mass = 0.0;
    V3 moment;
    size_t visuals = 0;
    for (const Place& part : places) {
      if (part.mover != body.name) continue;
      visuals += part.link->visual_array.size();
      const urdf::InertialSharedPtr& inertial = part.link->inertial;
      if (!inertial) continue;
      const V3 centre = times(part.frame.r, fromVector(inertial->origin.position));
      mass += inertial->mass;
      moment = plus(moment, scaled(inertial->mass, plus(centre, part.frame.p)));
    }
    const V3 centre = scaled(1.0 / mass, moment);
    M3 inertia;
    for (const Place& part : places) {
      if (part.mover != body.name || !part.link->inertial) continue;
      const urdf::Inertial& in = *part.link->inertial;
      const M3 own = {
          {{in.ixx, in.ixy, in.ixz}, {in.ixy, in.iyy, in.iyz}, {in.ixz, in.iyz, in.izz}}};
      const M3 r = times(part.frame.r, fromQuaternion(in.origin.rotation));
      const M3 turned = times(times(r, own), transpose(r));
      const V3 at = plus(times(part.frame.r, fromVector(in.origin.position)), part.frame.p);
      const M3 shift = shifted(in.mass, plus(at, scaled(-1.0, centre)));
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) inertia.m[i][j] += turned.m[i][j] + shift.m[i][j];
    }
    EXPECT_NEAR(body.mass, mass, 1e-12) << body.name;
    expectNear(plus(times(frame.r, V3{{body.centre[0], body.centre[1], body.centre[2]}}), frame.p),
               centre, body.name + " centre of mass");
    const double* I = body.inertia;
    const M3 mine = {{{I[0], I[1], I[2]}, {I[1], I[3], I[4]}, {I[2], I[4], I[5]}}};
    expectNear(times(times(frame.r, mine), transpose(frame.r)), inertia, body.name + " inertia");
    EXPECT_EQ(body.visuals.size(), visuals) << body.name;
  }
}

// A material named and coloured in one link's visual, then named alone in a later link's: both
// readers take it, with the colour it was defined with. Named before it is defined, ours refuses
// it as undefined (urdfdom warns and leaves it uncoloured).
TEST(UrdfMaterials, ALinksMaterialServesTheLinksAfterIt) {
  const auto robot = [](const std::string& first, const std::string& second) {
    const auto link = [](const std::string& name, const std::string& material) {
      return "<link name=\"" + name +
             "\"><inertial><mass value=\"1\"/><inertia ixx=\"1\" ixy=\"0\" ixz=\"0\" "
             "iyy=\"1\" iyz=\"0\" izz=\"1\"/></inertial><visual><geometry><box size=\"1 1 "
             "1\"/></geometry>" +
             material + "</visual></link>";
    };
    const auto joint = [](const std::string& parent, const std::string& child) {
      return "<joint name=\"" + child + "_joint\" type=\"continuous\"><parent link=\"" + parent +
             "\"/><child link=\"" + child + "\"/><axis xyz=\"0 0 1\"/></joint>";
    };
    return "<robot name=\"m\"><link name=\"world\"/>" + joint("world", "a") + link("a", first) +
           joint("a", "b") + link("b", second) + "</robot>";
  };
  const std::string defined = "<material name=\"gold\"><color rgba=\"1 0.8 0 1\"/></material>";
  const std::string named = "<material name=\"gold\"/>";

  const std::string text = robot(defined, named);
  ModelDescription ours;
  std::string error;
  ASSERT_TRUE(readUrdf(text, "m", ours, error)) << error;
  const urdf::ModelInterfaceSharedPtr theirs = urdf::parseURDF(text);
  ASSERT_TRUE(theirs);
  const urdf::Color& colour = theirs->getLink("b")->visual->material->color;
  ASSERT_EQ(ours.bodies.size(), 2u);
  ASSERT_EQ(ours.bodies[1].visuals.size(), 1u);
  const float* rgba = ours.bodies[1].visuals[0].colour;
  EXPECT_EQ(rgba[0], colour.r);
  EXPECT_EQ(rgba[1], colour.g);
  EXPECT_EQ(rgba[2], colour.b);
  EXPECT_EQ(rgba[3], colour.a);
  EXPECT_FLOAT_EQ(rgba[1], 0.8f);

  const std::string early = robot(named, defined);
  EXPECT_FALSE(readUrdf(early, "m", ours, error));
  EXPECT_NE(error.find("no material is named 'gold'"), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(BundledModels, UrdfAgreesWithUrdfdom,
                         testing::Values("pendulum.urdf", "double_pendulum.urdf", "chain20.urdf",
                                         "tree.urdf", "humanoid.urdf"));

}  // namespace
