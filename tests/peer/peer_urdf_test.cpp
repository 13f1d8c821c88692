// Models from URDF files against the peer engine (MuJoCo), which reads the same files: every
// bundled model, a chain of 30 links and random trees of 1 to 64 bodies, written as URDF here. At
// physical states (random angles and joint velocities v, momenta p = M v by the engine's mass
// matrix) the velocities q̇ = M⁻¹ p and the rates ṗ = τ − c(q, q̇) + Ṁ q̇ (the engine's bias
// forces, and Ṁ q̇ by central differences of its mass matrix) against ours; every difference is
// scaled by the size of what it compares, and the largest is printed.
#include <gtest/gtest.h>
#include <mujoco/mujoco.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/model_file.h"
#include "dynamics/evaluation.h"
#include "dynamics/momenta.h"
#include "dynamics/time_step.h"
#include "numerics/sine_table.h"
#include "tests/one_figure.h"
#include "tests/test_folder.h"
#include "urdf/urdf_reader.h"

namespace {

// The engine's model of a URDF text, gravity ours, its own joint damping off (ours is applied).
struct PeerTree {
  mjModel* model = nullptr;
  mjData* data = nullptr;
  std::vector<int> dof;  // the engine's dof of our body b

  PeerTree(const std::string& path, const ModelDescription& description) {
    char error[1000] = "";
    model = mj_loadXML(path.c_str(), nullptr, error, sizeof error);
    if (model == nullptr) throw std::runtime_error(std::string("peer: ") + error);
    model->opt.gravity[0] = 0.0;
    model->opt.gravity[1] = -9.80665;
    model->opt.gravity[2] = 0.0;
    for (int i = 0; i < model->nv; ++i) model->dof_damping[i] = 0.0;
    data = mj_makeData(model);
    for (const BodyDescription& body : description.bodies) {
      const int id = mj_name2id(model, mjOBJ_BODY, body.name.c_str());
      if (id < 0 || model->body_jntnum[id] != 1) throw std::runtime_error("peer: " + body.name);
      dof.push_back(model->jnt_dofadr[model->body_jntadr[id]]);
    }
  }
  ~PeerTree() {
    mj_deleteData(data);
    mj_deleteModel(model);
  }

  // The engine's angle of a joint is ours where its axis is +z, the negative where -z... both
  // turn the child about its joint's own axis: the same number.
  void set(const std::vector<double>& q, const std::vector<double>& qdot) {
    for (size_t b = 0; b < dof.size(); ++b) {
      data->qpos[model->jnt_qposadr[model->dof_jntid[dof[b]]]] = q[b];
      data->qvel[dof[b]] = qdot[b];
    }
    mj_fwdPosition(model, data);
    mj_fwdVelocity(model, data);
  }
  std::vector<double> mass(const std::vector<double>& q) {
    set(q, std::vector<double>(q.size(), 0.0));
    std::vector<mjtNum> dense(static_cast<size_t>(model->nv * model->nv));
    mj_fullM(model, dense.data(), data->qM);
    const size_t n = dof.size();
    std::vector<double> M(n * n);
    for (size_t r = 0; r < n; ++r) {
      for (size_t c = 0; c < n; ++c) M[r * n + c] = dense[dof[r] * model->nv + dof[c]];
    }
    return M;
  }
};

double largestScaled = 0.0;

// Compares ours and the engine's at a few random states; the largest difference of each model,
// scaled by the largest of what it compares, within bound.
void compare(const std::string& path, double bound) {
  SCOPED_TRACE(path);
  ModelDescription description;
  std::string error;
  ASSERT_TRUE(readUrdfFile(path, description, error)) << error;
  std::shared_ptr<const Model> file;
  ASSERT_TRUE(loadModelFile(path, file, error)) << error;
  // The dynamics apart from the joints' limits, which the engine enforces by its own law (their
  // test is LimitsHoldAsThePeersDo).
  auto tree = std::make_shared<Model>(*file);
  for (Body& body : tree->bodies) body.limited = false;
  PeerTree peer(path, description);
  const int n = tree->count();
  WorkspaceT<double> ws(n);
  ForcingT<double> forcing(n);
  forcing.gridDamping = 7.0;  // a grid place's damping, for a joint whose damping is the grid's
  std::mt19937_64 engine(7);
  std::uniform_real_distribution<double> angle(-3.0, 3.0), velocity(-1.0, 1.0);
  double worst = 0.0;
  for (int trial = 0; trial < 3; ++trial) {
    std::vector<double> q(n), p(n, 0.0), pdot(n), qdot(n), v(n);
    for (int k = 0; k < n; ++k) q[k] = angle(engine), v[k] = velocity(engine);
    // The momenta of these velocities, by the engine's mass matrix.
    const std::vector<double> M = peer.mass(q);
    for (int r = 0; r < n; ++r) {
      for (int c = 0; c < n; ++c) p[r] += M[r * n + c] * v[c];
    }
    evaluateDynamics(*tree, ws, forcing, p.data(), q.data(), pdot.data(), qdot.data());
    // ṗ = τ − c + Ṁ q̇ at q̇ = v: τ ours (damping and springs), c the engine's bias forces.
    peer.set(q, v);
    std::vector<double> rate(n);
    // The difference's step along v moves no angle more than 1e-6: a light body can turn at
    // hundreds of radians a second.
    double largest = 0.0;
    for (int k = 0; k < n; ++k) largest = std::fmax(largest, std::fabs(v[k]));
    const double h = 1e-6 / (1.0 + largest);
    std::vector<double> qa(n), qb(n);
    for (int k = 0; k < n; ++k) qa[k] = q[k] + h * v[k], qb[k] = q[k] - h * v[k];
    const std::vector<double> Ma = peer.mass(qa), Mb = peer.mass(qb);
    peer.set(q, v);
    for (int r = 0; r < n; ++r) {
      const Body& body = tree->bodies[r];
      const double damping = body.gridDamping ? forcing.gridDamping : body.damping;
      const double torque = body.target != 0.0
                                ? (body.target - q[r]) * body.stiffness - damping * v[r]
                                : -damping * v[r] - body.stiffness * q[r];
      double mdot = 0.0;
      for (int c = 0; c < n; ++c) mdot += (Ma[r * n + c] - Mb[r * n + c]) / (2 * h) * v[c];
      rate[r] = torque - peer.data->qfrc_bias[peer.dof[r]] + mdot;
    }
    double sizeV = 1e-9, sizeR = 1e-9;
    for (int k = 0; k < n; ++k) {
      sizeV = std::fmax(sizeV, std::fabs(v[k]));
      sizeR = std::fmax(sizeR, std::fabs(rate[k]));
    }
    for (int k = 0; k < n; ++k) {
      worst = std::fmax(worst, std::fabs(qdot[k] - v[k]) / sizeV);
      worst = std::fmax(worst, std::fabs(pdot[k] - rate[k]) / sizeR);
    }
  }
  std::printf("%s: %d bodies, largest scaled difference %.2e\n", path.c_str(), n, worst);
  largestScaled = std::fmax(largestScaled, worst);
  EXPECT_LT(worst, bound);
}

// Models stepped by the fourth-order scheme take the portable sine: the differences are
// rounding's, amplified by a long chain's conditioning. humanoid.urdf keeps the figure's scheme
// and its sine table, which truncates each angle by up to 6.3e-6 rad.
TEST(PeerModels, EveryBundledModelAgreesWithThePeer) {
  buildSineTable(kSineTableSize);
  for (const char* name : {"pendulum", "double_pendulum", "chain20", "tree"}) {
    compare(std::string(FIGURES_MODELS) + "/" + name + ".urdf", 1e-6);
  }
  compare(std::string(FIGURES_MODELS) + "/humanoid.urdf", 1e-3);
}

// A random tree of count bodies as URDF: each hangs from a random earlier one (or the base), at a
// random place in its plane, turned by a random yaw, about +z or -z.
// A link's name: "l" and its number (appended, not a literal plus a number: GCC 12 warns there).
std::string linkName(int b) {
  std::string name = "l";
  name += std::to_string(b);
  return name;
}

std::string randomTree(std::mt19937_64& engine, int count) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::ostringstream out;
  out.precision(17);
  out << "<robot name='random'>\n<link name='base'/>\n";
  for (int b = 0; b < count; ++b) {
    const int parent = b == 0 ? -1 : static_cast<int>(engine() % static_cast<uint64_t>(b + 1)) - 1;
    const double m = 0.2 + 2.0 * u(engine), cx = u(engine), cy = 0.4 * u(engine) - 0.2;
    const double izz = 0.01 + 0.1 * u(engine);
    out << "<link name='l" << b << "'><inertial><origin xyz='" << cx << " " << cy
        << " 0'/><mass value='" << m << "'/><inertia ixx='" << izz << "' ixy='0' ixz='0' iyy='"
        << izz << "' iyz='0' izz='" << izz << "'/></inertial></link>\n";
    out << "<joint name='j" << b << "' type='continuous'><parent link='"
        << (parent < 0 ? std::string("base") : linkName(parent)) << "'/><child link='l" << b
        << "'/><origin xyz='" << (parent < 0 ? 0.0 : 0.3 + u(engine)) << " "
        << (0.6 * u(engine) - 0.3) << " 0' rpy='0 0 " << (3.0 * u(engine) - 1.5)
        << "'/><axis xyz='0 0 " << (u(engine) < 0.3 ? -1 : 1) << "'/><dynamics damping='"
        << 0.5 * u(engine) << "'/></joint>\n";
  }
  out << "</robot>\n";
  return out.str();
}

// A chain of 30 equal rods of 0.3 m, 0.5 kg, each hanging from the end of the last.
TEST(PeerModels, AChainOfThirtyLinksAgreesWithThePeer) {
  std::ostringstream out;
  out << "<robot name='chain30'>\n<link name='base'/>\n";
  for (int b = 0; b < 30; ++b) {
    out << "<link name='l" << b << "'><inertial><origin xyz='0.15 0 0'/><mass value='0.5'/>"
        << "<inertia ixx='0.0001' ixy='0' ixz='0' iyy='0.00375' iyz='0' izz='0.00375'/>"
        << "</inertial></link>\n<joint name='j" << b << "' type='continuous'><parent link='"
        << (b == 0 ? std::string("base") : linkName(b - 1)) << "'/><child link='l" << b
        << "'/><origin xyz='" << (b == 0 ? 0.0 : 0.3) << " 0 0'/><axis xyz='0 0 1'/></joint>\n";
  }
  out << "</robot>\n";
  const std::string path = testFolder() / "chain30.urdf";
  std::ofstream(path) << out.str();
  compare(path, 1e-6);
}

TEST(PeerModels, FiftyRandomTreesAgreeWithThePeer) {
  buildSineTable(kSineTableSize);
  std::mt19937_64 engine(2026);
  for (int t = 0; t < 50; ++t) {
    const int count = 1 + static_cast<int>(engine() % 64);
    std::string file = "random";
    file += std::to_string(t);
    file += ".urdf";
    const std::string path = testFolder() / file;
    std::ofstream(path) << randomTree(engine, count);
    compare(path, 1e-6);
  }
  std::printf("largest scaled difference of all: %.2e\n", largestScaled);
}

}  // namespace

// A rod thrown at its upper limit at 6 rad/s, undamped, for 3 s: ours stays within its limits to
// 0.05 rad (a critically damped return with a time constant of 0.02 s lets a joint in by about
// its speed times 0.0074 s), and ends within 0.05 rad of the engine, whose soft limits have the
// same time constant and damping ratio, reading the same file.
TEST(PeerModels, LimitsHoldAsThePeersDo) {
  const std::string path = testFolder() / "limited.urdf";
  std::ofstream(path)
      << "<robot name='limited' xmlns:figures='https://figures.example/urdf'><link name='world'/>"
         "<joint name='hinge' type='revolute'><parent link='world'/><child link='rod'/>"
         "<origin rpy='0 0 -1.5707963267948966'/><axis xyz='0 0 1'/>"
         "<limit lower='-0.5' upper='0.5' effort='10' velocity='10'/>"
         "<figures:initial angle='0' velocity='6'/></joint>"
         "<link name='rod'><inertial><origin xyz='0.5 0 0'/><mass value='1'/>"
         "<inertia ixx='0.001' ixy='0' ixz='0' iyy='0.0833' iyz='0' izz='0.0833'/></inertial>"
         "</link></robot>";
  std::shared_ptr<const Model> model;
  std::string error;
  ASSERT_TRUE(loadModelFile(path, model, error)) << error;
  ModelDescription description;
  ASSERT_TRUE(readUrdfFile(path, description, error)) << error;
  // Ours.
  Workspace ws(*model);
  Forcing forcing(1);
  double q = 0.0, p = 0.0, v = 6.0;
  computeMomenta(*model, ws, &p, &q, &v);
  double lowest = q, highest = q;
  const int steps = static_cast<int>(3.0 / kPhysicsPerStep);
  for (int s = 0; s < steps; ++s) {
    integrateFigureStep(*model, ws, forcing, &p, &q);
    lowest = std::fmin(lowest, q);
    highest = std::fmax(highest, q);
  }
  // The engine's, over the same span.
  PeerTree peer(path, description);
  peer.model->opt.integrator = mjINT_RK4;
  peer.model->opt.timestep = 0.002;
  const int qpos = peer.model->jnt_qposadr[peer.model->dof_jntid[peer.dof[0]]];
  peer.data->qvel[peer.dof[0]] = 6.0;
  double theirsHighest = 0.0;
  const int peerSteps = static_cast<int>(std::lround(steps * kPhysicsPerStep / 0.002));
  for (int s = 0; s < peerSteps; ++s) {
    mj_step(peer.model, peer.data);
    theirsHighest = std::fmax(theirsHighest, peer.data->qpos[qpos]);
  }
  const double theirs = peer.data->qpos[qpos];
  std::printf(
      "ours within [%.4f, %.4f], at %.4f after %.3f s; the engine's highest %.4f, at %.4f\n",
      lowest, highest, q, steps * kPhysicsPerStep, theirsHighest, theirs);
  EXPECT_GT(highest, 0.5);  // it reached the limit
  EXPECT_LT(highest, 0.55);
  EXPECT_GT(lowest, -0.55);
  EXPECT_NEAR(q, theirs, 0.05);
}
