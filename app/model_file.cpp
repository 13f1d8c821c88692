/*
 * Turns a URDF file or its text into a checked tree model, and reads the run's numeric options.
 * loadModelFile and modelFileProblem both go through modelOfFile, which builds the model and then
 * probes it with finiteDynamics. prepareRun loads the model first, so that the session check can
 * compare the session against its identity and body count. readSpread, readLanes and readThreads
 * each set their output only on success, and otherwise leave one line in error.
 */
#include "app/model_file.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "app/figure_grid.h"
#include "dynamics/evaluation.h"
#include "dynamics/momenta.h"
#include "numerics/sine_table.h"
#include "platform/command_line.h"
#include "stepping/batch.h"
#include "stepping/cpu_budget.h"
#include "urdf/urdf_reader.h"

namespace {

// Whether the model's dynamics stay finite where a run starts: at its initial angles with its
// initial velocities, and half a turn further with every joint turning at 1 rad/s. A model whose
// numbers overflow there would turn to NaN in its first step.
bool finiteDynamics(const Model& model) {
  // The dynamics below read the sine table, so it is built before the first evaluation.
  buildSineTable(kSineTableSize);
  const int n = model.count();
  Workspace ws(model);
  Forcing forcing(n);
  forcing.gridDamping = gridDampingOf(kMaxGridSide - 1, kMaxGridSide - 1);
  std::vector<double> q(n), qdot(n), p(n), pdot(n), velocities(n);
  for (int turn = 0; turn < 2; ++turn) {
    for (int k = 0; k < n; ++k) {
      // Turn 0 probes the model as loaded. Turn 1 adds pi to every angle and sets each velocity to
      // 1 rad/s.
      q[k] = model.bodies[k].initialAngle + (turn == 0 ? 0.0 : 3.141592653589793);
      qdot[k] = turn == 0 ? model.bodies[k].initialVelocity : 1.0;
    }
    // Momenta are computed from the velocities first, because evaluateDynamics takes p and q
    // rather than qdot.
    computeMomenta(model, ws, p.data(), q.data(), qdot.data());
    evaluateDynamics(model, ws, forcing, p.data(), q.data(), pdot.data(), velocities.data());
    for (int k = 0; k < n; ++k) {
      // A non-finite momentum, momentum rate or recovered velocity of any joint on either turn
      // rejects the model.
      if (!std::isfinite(p[k]) || !std::isfinite(pdot[k]) || !std::isfinite(velocities[k])) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

namespace {

// The model of a file's description, named name in a message; false with one line in error.
bool modelOfFile(const ModelDescription& description, const std::string& name,
                 std::shared_ptr<Model>& tree, std::string& error) {
  tree = std::make_shared<Model>();
  if (!modelOf(description, *tree, error)) {
    // The reader's message gets the file's name in front, so it reads as "robot.urdf: ...".
    error = name + ": " + error;
    return false;
  }
  if (!finiteDynamics(*tree)) {
    error = name +
            ": its dynamics are not finite at its start or half a turn from it: a mass, an "
            "inertia, a spring or a damping too large for the program's numbers";
    return false;
  }
  return true;
}

}  // namespace

bool loadModelFile(const std::string& path, std::shared_ptr<const Model>& model,
                   std::string& error) {
  ModelDescription description;
  std::string text;
  if (!readUrdfFile(path, description, error, &text)) return false;
  std::shared_ptr<Model> tree;
  if (!modelOfFile(description, path, tree, error)) return false;
  // The hash is taken over the file's text as read, not over the parsed description.
  tree->contentHash = hashBytes(text);
  model = std::move(tree);
  return true;
}

std::string modelFileProblem(const std::string& text, const std::string& name) {
  ModelDescription description;
  std::string error;
  std::shared_ptr<Model> tree;
  // The size is checked before any parsing. Shifting right by 20 bits gives the limit in whole MiB
  // for the message.
  if (text.size() > kMaxUrdfBytes) {
    return name + ": larger than the " + std::to_string(kMaxUrdfBytes >> 20) +
           " MiB a model may have";
  }
  // An empty string means the text passes both the reader and the finite-dynamics probe.
  if (!readUrdf(text, name, description, error) || !modelOfFile(description, name, tree, error))
    return error;
  return "";
}

bool readSpread(const std::string& text, double& spread, std::string& error) {
  char* end = nullptr;
  const double r = std::strtod(text.c_str(), &end);
  // strtod must consume the whole text. Empty text, "0.5x", infinities, NaN and magnitudes above 1
  // are refused, so "1.5" fails and "-1" passes.
  if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(r) ||
      std::fabs(r) > 1.0) {
    error = "--spread " + inQuotes(text) + " is not a number from -1 to 1";
    return false;
  }
  spread = r;
  return true;
}

bool readLanes(const std::string& text, int& lanes, std::string& error) {
  int64_t value = 0;
  if (!parseNumber("--lanes", text, 1, 8, value, error)) return false;
  // parseNumber has already bounded the value to 1..8, and this check lets only the powers of two
  // through: "3" or "6" fails here.
  if (value != 1 && value != 2 && value != 4 && value != 8) {
    error = "--lanes " + inQuotes(text) + " is not a lane width (1, 2, 4 or 8)";
    return false;
  }
  if (!lanesSupported(static_cast<int>(value))) {
    error = "--lanes " + inQuotes(text) + ": this processor runs at most " +
            std::to_string(widestLanes()) + " lanes";
    return false;
  }
  lanes = static_cast<int>(value);
  return true;
}

bool readThreads(const std::string& text, int& threads, std::string& error) {
  int64_t value = 0;
  // Without threads the upper bound is 1, so "2" fails parseNumber, and its message stays in error
  // unless the check below replaces it.
  if (parseNumber("--threads", text, 1, kBuildHasThreads ? kMostThreads : 1, value, error)) {
    threads = static_cast<int>(value);
    return true;
  }
  // A whole number above 1 that this build cannot take: say why.
  int64_t asked = 0;
  // The message is replaced only when the text reads as a whole number and is either above 1 or
  // does not start with '-'. "4" and "0" get the no-threads message; "-3" keeps parseNumber's.
  if (!kBuildHasThreads && readWholeNumber(text, asked) != Number::kNotWhole &&
      (asked > 1 || text[0] != '-')) {
    error = "--threads " + inQuotes(text) + ": this build has no threads (1 only)";
  }
  return false;
}

std::string modelIdentity(const Model* model) {
  if (model == nullptr) return "";
  std::string name = model->name.empty() ? "model" : model->name;
  for (char& c : name) {
    // Control characters, spaces and DEL become '_', so the name stays one word on the session's
    // line: "my robot" becomes "my_robot".
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) c = '_';
  }
  return name + " " + hexHash(model->contentHash);
}

bool prepareRun(const std::string& modelPath, const std::string& replayPath,
                SteppingOptions& stepping, Session& replay, std::string& error) {
  // An empty modelPath leaves stepping.fileModel as it was.
  if (!modelPath.empty() && !loadModelFile(modelPath, stepping.fileModel, error)) return false;
  if (replayPath.empty()) return true;
  buildSineTable(kSineTableSize);
  // The session is checked against the loaded model's identity (empty without a file) and the body
  // count of the model that stepping will actually step.
  if (!checkSessionFile(replayPath, modelIdentity(stepping.fileModel.get()),
                        steppedModel(stepping)->count(), replay, error)) {
    return false;
  }
  // The session's side and spread replace stepping's only after the check succeeds.
  stepping.side = replay.side;
  stepping.spread = replay.spread;
  return true;
}
