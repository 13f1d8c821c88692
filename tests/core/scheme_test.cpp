// The fourth-order scheme measured as a person checking it against a textbook would: the energy
// of undamped models over ten minutes of physics, a pendulum's period against the exact one, and
// the energy that the figure's scheme loses beside it. Energies come from the state (kinetic from
// the joint velocities and momenta, potential from the centres of mass), checked first against
// the closed form of a double pendulum.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "app/model_file.h"
#include "dynamics/energy.h"
#include "dynamics/evaluation.h"
#include "dynamics/momenta.h"
#include "dynamics/time_step.h"
#include "model/model.h"
#include "numerics/sine_table.h"
#include "tests/one_figure.h"
#include "urdf/urdf_reader.h"

namespace {

constexpr double kGravity = 9.80665;

std::shared_ptr<const Model> bundled(const std::string& file) {
  std::shared_ptr<const Model> model;
  std::string error;
  if (!loadModelFile(std::string(FIGURES_MODELS_DIR) + "/" + file, model, error)) {
    ADD_FAILURE() << error;
    return nullptr;
  }
  return model;
}

std::shared_ptr<const Model> fromText(const std::string& text) {
  ModelDescription description;
  std::string error;
  auto model = std::make_shared<Model>();
  if (!readUrdf(text, "test.urdf", description, error) || !modelOf(description, *model, error)) {
    ADD_FAILURE() << error;
    return nullptr;
  }
  return model;
}

// A rod of a URDF chain: mass m, length l, its centre of mass halfway, izz about it m l^2 / 12.
std::string rod(const std::string& name, double m, double l) {
  char text[400];
  std::snprintf(text, sizeof text,
                "<link name='%s'><inertial><origin xyz='%.17g 0 0'/><mass value='%.17g'/>"
                "<inertia ixx='%.17g' ixy='0' ixz='0' iyy='%.17g' iyz='0' izz='%.17g'/>"
                "</inertial></link>\n",
                name.c_str(), l / 2, m, m * l * l / 1200, m * l * l / 12, m * l * l / 12);
  return text;
}

// A chain of rods hanging down from the World, each from the end of the last; undamped.
std::string chain(const std::vector<double>& masses, const std::vector<double>& lengths,
                  const std::vector<double>& angles, const std::string& stepping = "") {
  std::string text = "<robot name='chain' xmlns:figures='https://figures.example/urdf'>" +
                     stepping + "<link name='world'/>\n";
  for (size_t b = 0; b < masses.size(); ++b) {
    // Appended, not a literal plus a number: GCC 12 warns there.
    std::string name = "l", parent = b == 0 ? "world" : "l";
    name += std::to_string(b);
    if (b > 0) parent += std::to_string(b - 1);
    text += rod(name, masses[b], lengths[b]);
    char joint[400];
    std::snprintf(joint, sizeof joint,
                  "<joint name='j%zu' type='continuous'><parent link='%s'/><child link='%s'/>"
                  "<origin xyz='%.17g 0 0' rpy='0 0 %s'/><axis xyz='0 0 1'/>"
                  "<figures:initial angle='%.17g'/></joint>\n",
                  b, parent.c_str(), name.c_str(), b == 0 ? 0.0 : lengths[b - 1],
                  b == 0 ? "-1.5707963267948966" : "0", angles[b]);
    text += joint;
  }
  return text + "</robot>\n";
}

double weight(const Model& model) {
  double mass = 0.0;
  for (const Body& b : model.bodies) mass += b.mass;
  return mass * kGravity;
}

// The state of the model's figure at its initial angles and velocities.
void initialState(const Model& model, std::vector<double>& p, std::vector<double>& q) {
  const int n = model.count();
  std::vector<double> qdot(n);
  q.resize(n);
  p.resize(n);
  for (int b = 0; b < n; ++b) {
    q[b] = model.bodies[b].initialAngle;
    qdot[b] = model.bodies[b].initialVelocity;
  }
  Workspace ws(model);
  computeMomenta(model, ws, p.data(), q.data(), qdot.data());
}

// The largest |E(t) - E(0)| over every step of seconds of physics, undisturbed.
double largestEnergyChange(const Model& model, double seconds) {
  std::vector<double> p, q;
  initialState(model, p, q);
  EnergyMeter meter(model);
  Workspace ws(model);
  Forcing forcing(model.count());
  const double start = meter.of(model, p.data(), q.data()).total();
  double largest = 0.0;
  const int steps = static_cast<int>(seconds / kPhysicsPerStep);
  for (int s = 0; s < steps; ++s) {
    integrateFigureStep(model, ws, forcing, p.data(), q.data());
    largest = std::fmax(largest, std::fabs(meter.of(model, p.data(), q.data()).total() - start));
  }
  return largest;
}

// The meter against the double pendulum's energy in closed form: each rod's centre moving with
// the joints' velocities, its own turn at the sum of the angles' rates.
TEST(Energy, TheMeterGivesTheDoublePendulumsClosedForm) {
  const auto model = bundled("double_pendulum.urdf");
  ASSERT_TRUE(model);
  // The file's rods: 1 kg, centre at 0.5 m, 0.084 about it; 0.5 kg at 0.4 m, 0.027; 1 m apart.
  const double m1 = 1.0, c1 = 0.5, i1 = 0.084, m2 = 0.5, c2 = 0.4, i2 = 0.027, l1 = 1.0;
  EnergyMeter meter(*model);
  Workspace ws(*model);
  for (const auto& [q1, q2, v1, v2] : {std::array{0.0, 0.0, 0.0, 0.0},
                                       {1.2, -0.4, 0.0, 1.0},
                                       {-2.5, 3.0, 4.0, -7.0},
                                       {3.1, 0.2, -0.3, 0.5}}) {
    const double q[2] = {q1, q2}, v[2] = {v1, v2};
    double p[2];
    computeMomenta(*model, ws, p, q, v);
    // Angles from straight down (the first joint is turned by -pi/2).
    const double a1 = q1 - std::numbers::pi / 2, a2 = a1 + q2;
    const double x1 = c1 * std::cos(a1), y1 = c1 * std::sin(a1);
    const double x2 = l1 * std::cos(a1) + c2 * std::cos(a2),
                 y2 = l1 * std::sin(a1) + c2 * std::sin(a2);
    const double vx1 = -c1 * std::sin(a1) * v1, vy1 = c1 * std::cos(a1) * v1;
    const double vx2 = -l1 * std::sin(a1) * v1 - c2 * std::sin(a2) * (v1 + v2);
    const double vy2 = l1 * std::cos(a1) * v1 + c2 * std::cos(a2) * (v1 + v2);
    const double kinetic = 0.5 * m1 * (vx1 * vx1 + vy1 * vy1) + 0.5 * i1 * v1 * v1 +
                           0.5 * m2 * (vx2 * vx2 + vy2 * vy2) + 0.5 * i2 * (v1 + v2) * (v1 + v2);
    const double potential = kGravity * (m1 * y1 + m2 * y2);
    (void)x1, (void)x2;
    const Energies e = meter.of(*model, p, q);
    EXPECT_NEAR(e.kinetic, kinetic, 1e-12 * (1.0 + kinetic)) << q1 << " " << q2;
    EXPECT_NEAR(e.potential, potential, 1e-12 * (1.0 + std::fabs(potential))) << q1 << " " << q2;
  }
}

// Undamped models keep their energy within 1e-6 of their weight times their reach over ten
// minutes of physics: the bundled double pendulum (chaotic), an acrobot of two equal rods, and a
// chain whose masses span 1e-3 to 100 kg.
TEST(FourthOrder, UndampedModelsKeepTheirEnergyForTenMinutes) {
  buildSineTable(kSineTableSize);
  struct Case {
    const char* name;
    std::shared_ptr<const Model> model;
  };
  const Case cases[] = {
      {"double pendulum", bundled("double_pendulum.urdf")},
      {"acrobot", fromText(chain({1.0, 1.0}, {1.0, 1.0}, {2.0, 1.0}))},
      {"mixed masses",
       fromText(chain({100.0, 10.0, 1.0, 1e-3}, {0.5, 0.8, 1.0, 0.3}, {1.5, -0.5, 1.0, 0.7}))},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(c.model) << c.name;
    const double scale = weight(*c.model) * c.model->reach;
    const double change = largestEnergyChange(*c.model, 600.0);
    std::printf("%s: largest |E(t) - E(0)| over 600 s %.2e J, %.2e of weight x reach\n", c.name,
                change, change / scale);
    EXPECT_LT(change, 1e-6 * scale) << c.name;
  }
}

// The complete elliptic integral of the first kind, K(k) = pi / (2 AGM(1, sqrt(1 - k^2))).
double ellipticK(double k) {
  double a = 1.0, b = std::sqrt(1.0 - k * k);
  for (int i = 0; i < 40; ++i) {
    const double m = 0.5 * (a + b);
    b = std::sqrt(a * b);
    a = m;
  }
  return std::numbers::pi / (2.0 * a);
}

// An undamped rod of 1 kg and 1 m released at 1 rad swings with the exact period 4 sqrt(I / (m g
// d)) K(sin(1/2)), I = 1/3 about its pivot, d = 1/2: measured over 100 swings from its passes
// through the bottom, each placed by the cubic through the steps' angles and rates.
TEST(FourthOrder, APendulumsPeriodIsTheExactOne) {
  const auto model = fromText(chain({1.0}, {1.0}, {1.0}));
  ASSERT_TRUE(model);
  const double exact = 4.0 * std::sqrt((1.0 / 3.0) / (kGravity * 0.5)) * ellipticK(std::sin(0.5));
  std::vector<double> p, q;
  initialState(*model, p, q);
  Workspace ws(*model);
  Forcing forcing(1);
  double pdot = 0.0, qdot = 0.0;
  evaluateDynamics(*model, ws, forcing, p.data(), q.data(), &pdot, &qdot);
  double first = -1.0, last = -1.0;
  int passes = 0;
  for (int s = 0; passes < 201; ++s) {
    const double q0 = q[0], v0 = qdot;
    integrateFigureStep(*model, ws, forcing, p.data(), q.data());
    evaluateDynamics(*model, ws, forcing, p.data(), q.data(), &pdot, &qdot);
    if ((q0 < 0.0) == (q[0] < 0.0)) continue;
    // The Hermite cubic's root in the step, by Newton from the secant's.
    const double h = kPhysicsPerStep, q1 = q[0], v1 = qdot;
    double t = q0 / (q0 - q1);
    for (int i = 0; i < 20; ++i) {
      const double t2 = t * t, t3 = t2 * t;
      const double value = (2 * t3 - 3 * t2 + 1) * q0 + (t3 - 2 * t2 + t) * h * v0 +
                           (-2 * t3 + 3 * t2) * q1 + (t3 - t2) * h * v1;
      const double slope = (6 * t2 - 6 * t) * q0 + (3 * t2 - 4 * t + 1) * h * v0 +
                           (-6 * t2 + 6 * t) * q1 + (3 * t2 - 2 * t) * h * v1;
      t -= value / slope;
    }
    const double when = (s + t) * h;
    if (passes == 0) first = when;
    last = when;
    ++passes;
  }
  const double period = (last - first) / 100.0;
  std::printf("period %.12f s, exact %.12f s, relative error %.1e\n", period, exact,
              std::fabs(period - exact) / exact);
  EXPECT_NEAR(period, exact, 1e-7 * exact);
}

// The figure's scheme on the same double pendulum loses or gains far more: what the fourth-order
// one is for.
TEST(FourthOrder, TheFiguresSchemeDriftsWhereItKeeps) {
  buildSineTable(kSineTableSize);
  const auto fourth = bundled("double_pendulum.urdf");
  ASSERT_TRUE(fourth);
  Model figure = *fourth;
  figure.scheme = Scheme::kFigure;
  figure.substeps = 1;
  const double scale = weight(figure) * figure.reach;
  const double drift = largestEnergyChange(figure, 60.0);
  std::printf("the figure's scheme: largest |E(t) - E(0)| over 60 s %.2e of weight x reach\n",
              drift / scale);
  EXPECT_GT(drift, 1e-3 * scale);
}

}  // namespace

namespace {

// A joint's effort bounds what the keys and the pull apply to it together, either way; a joint
// that gives none is not bounded.
TEST(Limits, AJointsEffortCapsTheKeysAndThePull) {
  const auto model = fromText(
      "<robot name='capped' xmlns:figures='https://figures.example/urdf'>"
      "<figures:keys push='100'/><link name='world'/>"
      "<joint name='j0' type='revolute'><parent link='world'/><child link='a'/>"
      "<axis xyz='0 0 1'/><limit lower='-1' upper='1' effort='0.5' velocity='1'/></joint>" +
      rod("a", 1.0, 1.0) +
      "<joint name='j1' type='continuous'><parent link='a'/><child link='b'/>"
      "<origin xyz='1 0 0'/><axis xyz='0 0 1'/></joint>" +
      rod("b", 1.0, 1.0) + "</robot>");
  ASSERT_TRUE(model);
  for (int direction : {-1, 1}) {
    KeyTorques keys(model->count());
    findKeyTorques(*model, ForcingFlags{0, direction}, keys);
    EXPECT_EQ(keys.limbsOff[0], 0.5 * direction);
    HeldFigure held(model->count());
    held.figure = 0;
    held.jointCount = 2;
    held.joints = {0, 1};
    held.torque = {-30.0 * direction, 30.0};
    Forcing forcing(model->count());
    setForcingOfLane(forcing, 0, keys, 1.0, 0, 0);
    addPullOfLane(forcing, 0, held, *model);
    EXPECT_EQ(forcing.externalTorque[0], -0.5 * direction);
    EXPECT_EQ(forcing.externalTorque[1], 30.0);
  }
}

}  // namespace
