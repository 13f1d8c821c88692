/*
 * Tests the URDF reader and the model-file loader on bundled files, on a one-arm text edited one
 * piece at a time, and on generated chains. readUrdf parses text under a given name, and every
 * error line starts with that name and, where one applies, the line number. readUrdfFile adds
 * checks on the path and the file size before it parses. loadModelFile goes further and refuses a
 * model whose dynamics are not finite. bundled, replaced and chain build the inputs, and each test
 * then compares the ModelDescription or the error line with exact expectations.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/model_file.h"
#include "dynamics/controller.h"
#include "model/humanoid.h"
#include "model/model.h"
#include "urdf/urdf_reader.h"

namespace {

// Reads a bundled file from FIGURES_MODELS_DIR. A failed read is only a non-fatal failure carrying
// the reader's error, so the calling test goes on with whatever the description holds.
ModelDescription bundled(const char* file) {
  ModelDescription description;
  std::string error;
  const std::string path = std::string(FIGURES_MODELS_DIR) + "/" + file;
  EXPECT_TRUE(readUrdfFile(path, description, error)) << error;
  return description;
}

// One turning body on a fixed root; the cases below change it a piece at a time.
const std::string kOneArm = R"(<robot name="r">
<link name="world"/>
<joint name="j" type="continuous">
  <parent link="world"/>
  <child link="arm"/>
  <origin xyz="0 0 0" rpy="0 0 0"/>
  <axis xyz="0 0 1"/>
</joint>
<link name="arm">
  <inertial>
    <origin xyz="0.5 0 0"/>
    <mass value="1"/>
    <inertia ixx="0.01" ixy="0" ixz="0" iyy="0.1" iyz="0" izz="0.1"/>
  </inertial>
</link>
</robot>
)";

// Replaces only the first occurrence of from. If from is absent, the test fails non-fatally and
// the text comes back unchanged, so a case whose edit missed cannot pass by testing the original
// text.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// A chain of bodies turning links joints, each link after the first joined to the one before.
std::string chain(size_t links, size_t fixedLinks = 0) {
  // l0 has no inertial and no joint above it, so it is the root link. Each joint and its child
  // link end with a newline, which puts joint i on line i. For example, chain(2, 1) makes j1 fixed
  // and j2, j3 continuous, which gives two turning bodies.
  std::string text = "<robot name=\"chain\"><link name=\"l0\"/>";
  for (size_t i = 1; i <= links + fixedLinks; ++i) {
    const std::string type = i <= fixedLinks ? "fixed" : "continuous";
    text += "<joint name=\"j" + std::to_string(i) + "\" type=\"" + type + "\"><parent link=\"l" +
            std::to_string(i - 1) + "\"/><child link=\"l" + std::to_string(i) +
            "\"/><origin xyz=\"0.1 0 0\"/><axis xyz=\"0 0 1\"/></joint><link name=\"l" +
            std::to_string(i) +
            "\"><inertial><mass value=\"1\"/><inertia ixx=\"1\" ixy=\"0\" ixz=\"0\" iyy=\"1\" "
            "iyz=\"0\" izz=\"1\"/></inertial></link>\n";
  }
  // The closing tag comes after the last newline, so it shares a line with nothing that can fail.
  return text + "</robot>";
}

// The order is that of a depth-first walk, children in the order their joints appear in the file.
// twig comes right after its parent right_branch, and tail comes last.
TEST(UrdfReader, NumbersBodiesDepthFirstInFileOrder) {
  const ModelDescription tree = bundled("tree.urdf");
  std::vector<std::string> names;
  std::vector<int32_t> parents;
  for (const BodyDescription& body : tree.bodies) {
    names.push_back(body.name);
    parents.push_back(body.parent);
  }
  // trunk's joints in the file: left, right (which carries twig), mount (fixed: sensor, which
  // carries tail).
  EXPECT_EQ(names,
            (std::vector<std::string>{"trunk", "left_branch", "right_branch", "twig", "tail"}));
  // tail's parent is 0 and not the sensor: the fixed link between them is merged into trunk, so
  // tail hangs directly from it.
  EXPECT_EQ(parents, (std::vector<int32_t>{-1, 0, 0, 2, 0}));
}

TEST(UrdfReader, TheHumanoidIsTheBuiltInFigure) {
  const ModelDescription humanoid = bundled("humanoid.urdf");
  const Model model = humanoidModel();
  // Each body comes from one joint of the file, so the file must have exactly as many turning
  // joints as the built-in figure.
  ASSERT_EQ(humanoid.bodies.size(), static_cast<size_t>(kJointCount));
  Forcing forcing(kJointCount);
  forcing.gridDamping = 12.0;  // the grid's middle, as the file says to other tools

  // The controller's stiffness and damping of each joint, from its torque one radian off target
  // and at one radian per second on target.
  double target[kJointCount], zero[kJointCount] = {}, torque[kJointCount];
  // For each joint, the file's description is checked against the built body of the same index,
  // field by field.
  for (int k = 0; k < kJointCount; ++k) {
    const BodyDescription& b = humanoid.bodies[static_cast<size_t>(k)];
    SCOPED_TRACE(b.name);
    const Body& built = model.bodies[k];
    EXPECT_EQ(b.parent, kParent[k]);
    EXPECT_EQ(b.x, built.jointFrame.offsetX);
    EXPECT_EQ(b.y, 0.0);
    EXPECT_EQ(b.yaw, 0.0);
    EXPECT_FALSE(b.flipped);
    EXPECT_EQ(b.mass, built.mass);
    EXPECT_EQ(b.centre[0], built.centreOfMass.x);
    EXPECT_EQ(b.centre[1], built.centreOfMass.y);
    // Ours about the joint = about the centre + m (|c|^2 E - c c^T), but for Iyy, which does not
    // enter motion in the plane x-y: the file's makes each inertia a body's (each principal
    // moment at most the sum of the other two), which the built-in figure's are not.
    const double c[3] = {b.centre[0], b.centre[1], b.centre[2]};
    // A worked case: for c = (a, 0, 0), the joint's xx gains nothing from m, while yy and zz each
    // gain m a^2.
    const double cc = c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
    const double aboutJoint[6] = {
        b.inertia[0] + b.mass * (cc - c[0] * c[0]), b.inertia[1] - b.mass * c[0] * c[1],
        b.inertia[2] - b.mass * c[0] * c[2],        b.inertia[3] + b.mass * (cc - c[1] * c[1]),
        b.inertia[4] - b.mass * c[1] * c[2],        b.inertia[5] + b.mass * (cc - c[2] * c[2])};
    const RotInertia& I = built.rotInertia;
    const double expected[6] = {I.xx, I.xy, I.xz, I.yy, I.yz, I.zz};
    for (int i = 0; i < 6; ++i) {
      // Index 3 is Iyy, which the existing note leaves out of the comparison.
      if (i != 3) {
        EXPECT_NEAR(aboutJoint[i], expected[i], 1e-12) << i;
      }
    }
    const double xx = b.inertia[0], yy = b.inertia[3], zz = b.inertia[5];
    // This is the same triangle inequality that the reader enforces on every inertia, as
    // RefusesABadFileInOneLine shows.
    EXPECT_TRUE(xx <= yy + zz && yy <= xx + zz && zz <= xx + yy) << xx << " " << yy << " " << zz;

    EXPECT_EQ(b.limbSign, built.limbTorqueSign) << k;
    EXPECT_EQ(b.gridDamping, built.gridDamping) << k;
    EXPECT_EQ(b.springTarget, kPostureTarget[k]);
    // Only joint k is moved one radian off its target, at zero velocity, so torque[k] is the
    // stiffness times one radian.
    for (int j = 0; j < kJointCount; ++j) target[j] = kPostureTarget[j];
    target[k] -= 1.0;
    postureTorques(model, forcing, torque, zero, target);
    EXPECT_NEAR(b.springStiffness, torque[k], 1e-9);
    double qdot[kJointCount] = {};
    qdot[k] = 1.0;
    // Now every joint is on target and only joint k moves, at one radian per second. The torque
    // opposes that motion, so the damping is its negation.
    postureTorques(model, forcing, torque, qdot, kPostureTarget);
    EXPECT_NEAR(b.damping, -torque[k], 1e-12);
    // Only the torso starts away from zero, at the same -1.57 the time-step tests start it with.
    EXPECT_EQ(b.initialAngle, k == kTorso ? -1.57 : 0.0);
    EXPECT_EQ(b.initialVelocity, 0.0);
  }
}

// The literal values checked here come from the bundled tree.urdf, after the reader has turned
// each link into its body's frame.
TEST(UrdfReader, ExpressesAFlippedOrFixedLinkInItsBodysFrame) {
  const ModelDescription tree = bundled("tree.urdf");
  const BodyDescription& trunk = tree.bodies[0];
  const BodyDescription& right = tree.bodies[2];
  const BodyDescription& twig = tree.bodies[3];
  const BodyDescription& tail = tree.bodies[4];
  // right turns about the trunk's -z: flipped, its link's y and z reversed in its frame.
  EXPECT_TRUE(right.flipped);
  // A flipped joint turns the other way, so its yaw comes out negated.
  EXPECT_DOUBLE_EQ(right.yaw, -0.5);
  EXPECT_DOUBLE_EQ(right.centre[1], -0.02);
  EXPECT_DOUBLE_EQ(right.centre[2], -0.01);
  EXPECT_DOUBLE_EQ(right.inertia[1], -0.0002);
  ASSERT_EQ(right.visuals.size(), 1u);
  EXPECT_EQ(right.visuals[0].kind, VisualShape::Kind::kSphere);
  EXPECT_DOUBLE_EQ(right.visuals[0].y, -0.05);
  EXPECT_DOUBLE_EQ(right.visuals[0].sizeX, 0.2);
  // twig turns about its link's z, the flipped link's: the trunk's -z again.
  EXPECT_TRUE(twig.flipped);
  EXPECT_DOUBLE_EQ(twig.x, 0.5);
  EXPECT_DOUBLE_EQ(twig.y, 0.0);
  // tail hangs from the fixed sensor, upside down (pi about x) and turns about its own +z.
  EXPECT_TRUE(tail.flipped);
  EXPECT_EQ(tail.parent, 0);
  // The expected coordinates go 0.2 from (0.3, 0.1) along a direction turned by 1 radian, the
  // sensor's turn, before tail's own joint. tail.z keeps the height, which plays no part in the
  // motion in the plane.
  EXPECT_DOUBLE_EQ(tail.x, 0.3 + 0.2 * std::cos(1.0));
  EXPECT_DOUBLE_EQ(tail.y, 0.1 + 0.2 * std::sin(1.0));
  EXPECT_DOUBLE_EQ(tail.z, 0.05);
  EXPECT_DOUBLE_EQ(tail.yaw, 1.0);
  // The sensor's mass and mesh are the trunk's now.
  EXPECT_DOUBLE_EQ(trunk.mass, 2.3);
  ASSERT_EQ(trunk.visuals.size(), 2u);
  const VisualShape& mesh = trunk.visuals[1];
  EXPECT_EQ(mesh.kind, VisualShape::Kind::kMesh);
  // The mesh gets the same composition as tail, 0.02 along the turned direction, with the sensor's
  // turn added to its yaw.
  EXPECT_DOUBLE_EQ(mesh.x, 0.3 + 0.02 * std::cos(1.0));
  EXPECT_DOUBLE_EQ(mesh.y, 0.1 + 0.02 * std::sin(1.0));
  EXPECT_DOUBLE_EQ(mesh.yaw, 1.2);
  // The colour is compared exactly against a float literal, which assumes it is stored as a float.
  EXPECT_EQ(mesh.colour[0], 0.6f);
}

TEST(UrdfReader, DrawsEachShapeAsSeenFromAbove) {
  const ModelDescription tree = bundled("tree.urdf");
  // A cylinder turned into the plane: its length by its diameter, along its axis.
  const VisualShape& lying = tree.bodies[1].visuals.at(0);
  EXPECT_EQ(lying.kind, VisualShape::Kind::kCylinder);
  EXPECT_DOUBLE_EQ(lying.sizeX, 0.6);
  EXPECT_DOUBLE_EQ(lying.sizeY, 0.08);
  // EXPECT_NEAR and not an equality, because a yaw computed through trigonometry lands near zero
  // and not exactly on it.
  EXPECT_NEAR(lying.yaw, 0.0, 1e-15);
  // A cylinder along z: a disc.
  const VisualShape& standing = tree.bodies[3].visuals.at(0);
  EXPECT_DOUBLE_EQ(standing.sizeX, 0.1);
  EXPECT_DOUBLE_EQ(standing.sizeY, 0.1);
  // A box: its extents along x and y, its colour a named material's.
  const VisualShape& box = tree.bodies[0].visuals.at(0);
  EXPECT_EQ(box.kind, VisualShape::Kind::kBox);
  EXPECT_DOUBLE_EQ(box.sizeX, 0.8);
  EXPECT_DOUBLE_EQ(box.sizeY, 0.12);
  EXPECT_EQ(box.colour[0], 0.45f);
  EXPECT_EQ(box.colour[2], 0.15f);
}

TEST(UrdfReader, TakesOurElementsInOurNamespaceOnly) {
  // The f: elements are in the reader's namespace and set the initial state and the spring.
  // g:initial is in another namespace, so its angle 9 must be ignored.
  const std::string ours = replaced(
      replaced(kOneArm, "<robot name=\"r\">",
               "<robot name=\"r\" xmlns:f=\"https://figures.example/urdf\" xmlns:g=\"other\">"),
      "</joint>",
      "<f:initial angle=\"0.3\" velocity=\"-2\"/><f:spring target=\"1.5\" stiffness=\"7\"/>"
      "<g:initial angle=\"9\"/></joint>");
  ModelDescription description;
  std::string error;
  ASSERT_TRUE(readUrdf(ours, "ours", description, error)) << error;
  EXPECT_EQ(description.bodies[0].initialAngle, 0.3);
  EXPECT_EQ(description.bodies[0].initialVelocity, -2.0);
  EXPECT_EQ(description.bodies[0].springTarget, 1.5);
  EXPECT_EQ(description.bodies[0].springStiffness, 7.0);

  const std::string theirs =
      replaced(replaced(kOneArm, "<robot name=\"r\">",
                        "<robot name=\"r\" xmlns:figures=\"https://example.org/urdf\">"),
               "</joint>", "<figures:initial angle=\"0.3\"/></joint>");
  // The same description is reused. The prefix figures is bound to another URI, so its element is
  // ignored, and the angle of 0.0 also shows that a successful read overwrites the earlier 0.3.
  ASSERT_TRUE(readUrdf(theirs, "theirs", description, error)) << error;
  EXPECT_EQ(description.bodies[0].initialAngle, 0.0);
}

TEST(UrdfReader, TakesAWorldFixedToTheRootAsTheRoot) {
  // world is fixed to base, at (1, 2) and turned by pi/2, and arm now hangs 0.5 along base's x.
  // Merging base into world makes arm the root, at (1 + 0.5 cos(pi/2), 2 + 0.5 sin(pi/2)) = (1,
  // 2.5).
  const std::string text = replaced(
      replaced(kOneArm, "<link name=\"world\"/>",
               "<link name=\"world\"/><joint name=\"base\" type=\"fixed\"><parent link=\"world\"/>"
               "<child link=\"base\"/><origin xyz=\"1 2 0\" rpy=\"0 0 1.5707963267948966\"/>"
               "</joint><link name=\"base\"><inertial><mass value=\"50\"/><inertia ixx=\"1\" "
               "ixy=\"0\" ixz=\"0\" iyy=\"1\" iyz=\"0\" izz=\"1\"/></inertial></link>"),
      "<parent link=\"world\"/>\n  <child link=\"arm\"/>\n  <origin xyz=\"0 0 0\"",
      "<parent link=\"base\"/>\n  <child link=\"arm\"/>\n  <origin xyz=\"0.5 0 0\"");
  ModelDescription description;
  std::string error;
  ASSERT_TRUE(readUrdf(text, "based", description, error)) << error;
  ASSERT_EQ(description.bodies.size(), 1u);
  const BodyDescription& arm = description.bodies[0];
  EXPECT_EQ(arm.parent, -1);
  EXPECT_EQ(arm.mass, 1.0);  // the base's 50 kg are fixed
  // This is near and not equal because cos(pi/2) in doubles is a tiny non-zero.
  EXPECT_NEAR(arm.x, 1.0, 1e-15);
  EXPECT_DOUBLE_EQ(arm.y, 2.5);
  EXPECT_DOUBLE_EQ(arm.yaw, 1.5707963267948966);
}

// Each bad text, the one line that says why.
TEST(UrdfReader, RefusesABadFileInOneLine) {
  const std::string inertia = "<inertia ixx=\"0.01\" ixy=\"0\" ixz=\"0\" iyy=\"0.1\"";
  // Each message has the form name:line: subject: reason. The line is left out where no single
  // element is at fault.
  const struct {
    std::string text;
    const char* message;
  } cases[] = {
      {"<robot name=\"r\"><link name=\"a\">\n</robot>", "bad:2: not XML: invalid closing tag name"},
      {"<model name=\"r\"/>", "bad:1: <model>: not URDF: the root element is not <robot>"},
      {"", "bad: not URDF: no element"},
      {"<robot name=\"r\"/>", "bad:1: robot 'r': no links"},
      {"<robot>\n<link name=\"a\"/></robot>", "bad:1: robot: no name attribute"},
      {replaced(kOneArm, "</robot>", "<link name=\"extra\"/>\n</robot>"),
       "bad:16: link 'extra': a second root link besides 'world': one link must carry all the "
       "others"},
      {replaced(kOneArm, "</robot>",
                "<joint name=\"back\" type=\"fixed\"><parent link=\"arm\"/><child "
                "link=\"world\"/></joint>\n</robot>"),
       "bad:1: robot 'r': no root link: every link is a joint's child, the joints form a cycle"},
      {replaced(kOneArm, "</robot>",
                "<joint name=\"again\" type=\"fixed\"><parent link=\"world\"/><child "
                "link=\"arm\"/></joint>\n</robot>"),
       "bad:16: joint 'again': link 'arm' is already the child of joint 'j': a link has one "
       "parent"},
      {replaced(kOneArm, "<child link=\"arm\"/>", "<child link=\"hand\"/>"),
       "bad:5: <child> of joint 'j': no link is named 'hand'"},
      {replaced(kOneArm, "<axis xyz=\"0 0 1\"/>", "<axis xyz=\"1 0 0\"/>"),
       "bad:7: <axis> of joint 'j': the axis (1 0 0) is not along z: only joints that turn in the "
       "plane x-y"},
      {replaced(kOneArm, "<axis xyz=\"0 0 1\"/>", ""),
       "bad:3: joint 'j': the axis (1 0 0) is not along z: only joints that turn in the plane "
       "x-y"},
      {replaced(kOneArm, "rpy=\"0 0 0\"", "rpy=\"0.5 0 0\""),
       "bad:3: joint 'j': its frame's z is not along the root's z: only joints that turn in the "
       "plane x-y"},
      {replaced(kOneArm, "continuous", "prismatic"),
       "bad:3: joint 'j': type 'prismatic' is not supported: only revolute, continuous and fixed "
       "joints"},
      {replaced(kOneArm, "continuous", "revolute"),
       "bad:3: joint 'j': a revolute joint needs <limit>"},
      {replaced(kOneArm, "<mass value=\"1\"/>", "<mass value=\"0\"/>"),
       "bad:9: link 'arm': a turning body of mass 0: it needs a positive mass"},
      {replaced(kOneArm, "<mass value=\"1\"/>", "<mass value=\"-1\"/>"),
       "bad:12: <mass> of link 'arm': mass -1 is negative"},
      {replaced(kOneArm, "iyy=\"0.1\"", "iyy=\"-0.1\""),
       "bad:13: <inertia> of link 'arm': not positive definite"},
      {replaced(kOneArm, "ixy=\"0\"", "ixy=\"0.5\""),
       "bad:13: <inertia> of link 'arm': not positive definite"},
      {replaced(kOneArm, "xyz=\"0.5 0 0\"", "xyz=\"nan 0 0\""),
       "bad:11: <origin> of link 'arm': xyz 'nan 0 0': 'nan' is not a finite number"},
      {replaced(kOneArm, "<mass value=\"1\"/>", "<mass value=\"1e999\"/>"),
       "bad:12: <mass> of link 'arm': value '1e999': '1e999' is not a finite number"},
      {replaced(kOneArm, "<mass value=\"1\"/>", "<mass value=\"-inf\"/>"),
       "bad:12: <mass> of link 'arm': value '-inf': '-inf' is not a finite number"},
      {replaced(kOneArm, "xyz=\"0.5 0 0\"", "xyz=\"0.5 0\""),
       "bad:11: <origin> of link 'arm': xyz '0.5 0' is not 3 numbers"},
      {replaced(kOneArm, "<mass value=\"1\"/>", "<mass value=\"1 kg\"/>"),
       "bad:12: <mass> of link 'arm': value '1 kg' is not one number"},
      {replaced(kOneArm, "<mass value=\"1\"/>", "<mass value=\"one\"/>"),
       "bad:12: <mass> of link 'arm': value 'one': 'one' is not a number"},
      {replaced(kOneArm, "<mass value=\"1\"/>", "<mass value=\"0x10\"/>"),
       "bad:12: <mass> of link 'arm': value '0x10': '0x10' is not a decimal number"},
      {replaced(kOneArm, "<mass value=\"1\"/>", "<mass value=\"1e-300\"/>"),
       "bad:12: <mass> of link 'arm': mass 1e-300 is too small to simulate (at least 1e-9 kg; a "
       "link that weighs nothing has no <inertial>)"},
      {replaced(kOneArm, "izz=\"0.1\"", "izz=\"0.2\""),
       "bad:13: <inertia> of link 'arm': its principal moments break the triangle inequality (each "
       "must be at most the sum of the other two): no body has this inertia"},
      {replaced(kOneArm, "<robot name=\"r\">",
                "<!DOCTYPE robot [<!ENTITY m \"1\">]>\n<robot name=\"r\">"),
       "bad:1: a DOCTYPE, which URDF does not use: its entities would not be expanded"},
      {replaced(kOneArm, "</link>\n</robot>",
                "<visual><geometry><box size=\"1 1 1\"/></geometry><material "
                "name=\"gold\"/></visual></link>\n</robot>"),
       "bad:15: <material> of link 'arm': no material is named 'gold'"},
      {replaced(replaced(kOneArm, "<robot name=\"r\">",
                         "<robot name=\"r\" xmlns:f=\"https://figures.example/urdf\">"),
                "</joint>", "<f:limb sign=\"2\"/></joint>"),
       "bad:8: <f:limb> of joint 'j': sign 2 is neither 1 nor -1"},
      {replaced(kOneArm, "<axis", "<mimic joint=\"k\"/><axis"),
       "bad:7: <mimic> of joint 'j': a joint that mimics another is not supported"},
      {std::string("<robot name=\"r\">") +
           [] {
             std::string deep;
             for (int i = 0; i < 70; ++i) deep += "<a>\n";
             return deep;
           }(),
       "bad:64: elements nested more than 64 deep"},
      {std::string("<robot name=\"r\">\n<link name=\"a\"/>\0</robot>", 43),
       "bad:2: a NUL byte: not XML text"},
  };
  // Every case must fail with exactly its message and must leave the description as it was, which
  // the name set beforehand shows.
  for (const auto& c : cases) {
    ModelDescription description;
    description.name = "before";
    std::string error;
    EXPECT_FALSE(readUrdf(c.text, "bad", description, error)) << c.message;
    EXPECT_EQ(error, c.message);
    EXPECT_EQ(description.name, "before") << "left as it was";
  }
}

TEST(UrdfReader, ReadsAThousandBodiesAndNoMore) {
  ModelDescription description;
  std::string error;
  // With one root and no fixed links, chain(1000) gives a straight line of bodies, each the child
  // of the one before.
  ASSERT_TRUE(readUrdf(chain(1000), "chain", description, error)) << error;
  ASSERT_EQ(description.bodies.size(), 1000u);
  for (size_t b = 0; b < 1000; ++b) EXPECT_EQ(description.bodies[b].parent, int32_t(b) - 1);
  EXPECT_FALSE(readUrdf(chain(1001), "chain", description, error));
  EXPECT_EQ(error, "chain:1001: joint 'j1001': more than 1000 bodies");
}

// The walk keeps its own stack: a thread of 256 KiB reads a chain of a thousand bodies hanging
// from 20,000 fixed links, which a walk by recursion would not.
TEST(UrdfReader, ReadsADeepChainOnASmallStack) {
  // The test thread and the created thread share the Job. The test reads it only after
  // pthread_join, which orders the worker's writes before those reads.
  struct Job {
    std::string text = chain(1000, 20000);
    bool ok = false;
    size_t bodies = 0;
    std::string error;
  } job;
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  // With a 256 KiB stack, reading 21,000 nested links must not use stack space in proportion to
  // the depth.
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, 256 * 1024), 0);
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attributes,
                [](void* argument) -> void* {
                  Job& j = *static_cast<Job*>(argument);
                  ModelDescription description;
                  j.ok = readUrdf(j.text, "deep", description, j.error);
                  j.bodies = description.bodies.size();
                  return nullptr;
                },
                &job),
            0);
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
  pthread_attr_destroy(&attributes);
  EXPECT_TRUE(job.ok) << job.error;
  EXPECT_EQ(job.bodies, 1000u);
}

TEST(UrdfReader, ReadsOnlyARegularFileOfAtMost16MiB) {
  // The process id keeps the folders of test runs that overlap apart.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("urdf_test_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  ModelDescription description;
  std::string error;
  // A directory exists but is refused before any read is tried.
  EXPECT_FALSE(readUrdfFile(folder.string(), description, error));
  EXPECT_EQ(error, folder.string() + ": not a regular file");
  EXPECT_FALSE(readUrdfFile((folder / "none.urdf").string(), description, error));
  // For a missing file, the text after the path is the system's description of the error.
  EXPECT_EQ(error, (folder / "none.urdf").string() + ": No such file or directory");

  // At the bound it is read (and found to be no URDF); one byte more is too large.
  const std::filesystem::path big = folder / "big.urdf";
  // kOneArm is padded with spaces to each size. The loop expects both readUrdf and readUrdfFile to
  // accept exactly kMaxUrdfBytes and to refuse one byte more.
  for (const size_t size : {kMaxUrdfBytes, kMaxUrdfBytes + 1}) {
    std::string text = kOneArm;
    text.resize(size, ' ');
    std::ofstream(big, std::ios::binary) << text;
    EXPECT_FALSE(readUrdf(text, "big", description, error) != (size == kMaxUrdfBytes)) << size;
    EXPECT_EQ(readUrdfFile(big.string(), description, error), size == kMaxUrdfBytes) << error;
  }
  // The error left after the loop is the one from the oversized file, the last one read. Its
  // 16777217 is kMaxUrdfBytes + 1 as the message prints it.
  EXPECT_EQ(error, big.string() + ": 16777217 bytes, more than the 16 MiB a URDF file may have");
  std::string direct;
  // readUrdf checks the size of text passed to it directly too, and reports under the given name,
  // without a line.
  EXPECT_FALSE(readUrdf(std::string(kMaxUrdfBytes + 1, ' '), "big", description, direct));
  EXPECT_EQ(direct, "big: 16777217 bytes, more than the 16 MiB a URDF file may have");
  std::filesystem::remove_all(folder);
}

// A model whose numbers overflow where a run starts is refused when loaded, with one line: a
// huge mass and inertia, a huge spring; a tiny inertia on a light body is no such model.
TEST(ModelFile, AModelWhoseDynamicsOverflowIsRefused) {
  // Each case is written to its own file, because loadModelFile takes a path.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("model_file_test_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string ns = "<robot name=\"r\" xmlns:f=\"https://figures.example/urdf\">";
  const struct {
    std::string text;
    bool refused;
  } cases[] = {
      {replaced(replaced(kOneArm, "<mass value=\"1\"/>", "<mass value=\"1e308\"/>"),
                "ixx=\"0.01\" ixy=\"0\" ixz=\"0\" iyy=\"0.1\" iyz=\"0\" izz=\"0.1\"",
                "ixx=\"1e308\" ixy=\"0\" ixz=\"0\" iyy=\"1e308\" iyz=\"0\" izz=\"1e308\""),
       true},
      {replaced(replaced(kOneArm, "<robot name=\"r\">", ns), "</joint>",
                "<f:spring target=\"1\" stiffness=\"1e308\"/></joint>"),
       true},
      {replaced(replaced(kOneArm, "<mass value=\"1\"/>", "<mass value=\"1e-3\"/>"),
                "ixx=\"0.01\" ixy=\"0\" ixz=\"0\" iyy=\"0.1\" iyz=\"0\" izz=\"0.1\"",
                "ixx=\"1e-20\" ixy=\"0\" ixz=\"0\" iyy=\"1e-20\" iyz=\"0\" izz=\"1e-20\""),
       false},
      {kOneArm, false},
  };
  // The files are numbered m0, m1 and so on, so each case's path is distinct and shows up in its
  // error.
  int n = 0;
  for (const auto& c : cases) {
    const std::filesystem::path path = folder / ("m" + std::to_string(n++) + ".urdf");
    std::ofstream(path, std::ios::binary) << c.text;
    std::shared_ptr<const Model> model;
    std::string error;
    // Loading succeeds exactly for the cases that are not refused. The error is printed to show
    // why a case went the wrong way.
    EXPECT_EQ(loadModelFile(path.string(), model, error), !c.refused) << c.text << error;
    if (c.refused) {
      // Every refusal, from a huge mass and inertia or from a huge spring, gives the same line
      // after the path.
      EXPECT_EQ(error, path.string() +
                           ": its dynamics are not finite at its start or half a turn from it: a "
                           "mass, an inertia, a spring or a damping too large for the program's "
                           "numbers");
    }
  }
  // The folder is removed only after every case has run, and the files inside go with it.
  std::filesystem::remove_all(folder);
}

}  // namespace
