/*
 * Loads the figure into MuJoCo and gives, in our joint order, its mass matrix at given angles and
 * the rates of our canonical state under the engine's dynamics. With several copies, the XML text
 * is rewritten in memory so that each figure's names carry a prefix, and it is loaded from a
 * virtual file. Only the first copy's joints go into address_, which both methods use to scatter
 * our vectors into the engine's arrays and gather them back. Both methods overwrite data, so after
 * rates it holds the last finite-difference angles, not q.
 */
#include "peer/peer_figure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <utility>

namespace {

// The joint names of peer/figure.xml, in our joint order.
constexpr const char* kJointNames[kJointCount] = {
    "torso",        "rightUpperArm", "rightLowerArm", "rightHand",     "leftUpperArm",
    "leftLowerArm", "leftHand",      "rightUpperLeg", "rightLowerLeg", "rightFoot",
    "leftUpperLeg", "leftLowerLeg",  "leftFoot"};

// The model text with the figure repeated: each copy's names get a prefix.
std::string repeated(const std::string& text, int copies) {
  // Everything from the first body to the last closing worldbody tag counts as one figure; the
  // text before it and the closing tag itself are kept once, around the copies.
  const size_t begin = text.find("<body ");
  const size_t end = text.rfind("</worldbody>");
  if (begin == std::string::npos || end == std::string::npos) {
    throw std::runtime_error("peer model: no <body> inside <worldbody>");
  }
  const std::string figure = text.substr(begin, end - begin);
  std::string all;
  for (int c = 0; c < copies; ++c) {
    std::string prefix = std::to_string(c);  // "f12_"; built in steps, which GCC 12 does not
    prefix.insert(prefix.begin(), 'f');      // misread as overlapping copies
    prefix.push_back('_');
    size_t from = 0;
    // Each name=" gets the copy's prefix right after its quote: name="torso" in copy 0 becomes
    // name="f0_torso". 6 is the length of name=".
    for (size_t at = figure.find("name=\""); at != std::string::npos;
         at = figure.find("name=\"", at + 1)) {
      all.append(figure, from, at + 6 - from);
      all.append(prefix);
      from = at + 6;
    }
    all.append(figure, from, std::string::npos);
  }
  return text.substr(0, begin) + all + text.substr(end);
}

}  // namespace

PeerFigure::PeerFigure(const std::string& path, int copies) {
  char error[1000] = "";
  if (copies == 1) {
    model = mj_loadXML(path.c_str(), nullptr, error, sizeof error);
  } else {
    // The engine reads models from files or from its virtual file system.
    const auto vfs = std::make_unique<mjVFS>();  // megabytes: not on the stack
    mj_defaultVFS(vfs.get());
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) throw std::runtime_error("peer model: cannot open " + path);
    std::string text;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) text.append(buffer, n);
    std::fclose(in);
    const std::string all = repeated(text, copies);
    mj_makeEmptyFileVFS(vfs.get(), "figures.xml", static_cast<int>(all.size()));
    const int file = mj_findFileVFS(vfs.get(), "figures.xml");
    std::copy(all.begin(), all.end(), static_cast<char*>(vfs->filedata[file]));
    model = mj_loadXML("figures.xml", vfs.get(), error, sizeof error);
    // The file system is freed right after the load, before its result is checked, whether or not
    // the load succeeded.
    mj_deleteVFS(vfs.get());
  }
  if (model == nullptr) throw std::runtime_error(std::string("peer model: ") + error);
  data = mj_makeData(model);
  for (int k = 0; k < kJointCount; ++k) {
    // With copies, the joints of copy 0 (prefix f0_) are the only ones this object reads and
    // writes.
    const std::string name = copies == 1 ? kJointNames[k] : std::string("f0_") + kJointNames[k];
    const int id = mj_name2id(model, mjOBJ_JOINT, name.c_str());
    if (id < 0) throw std::runtime_error("peer model: no joint " + name);
    // This one address indexes qpos, qvel, qfrc_applied and the rows and columns of the dense M
    // below.
    address_[k] = model->jnt_dofadr[id];
  }
}

PeerFigure::~PeerFigure() {
  mj_deleteData(data);
  mj_deleteModel(model);
}

void PeerFigure::massMatrix(const double* q, double* M) {
  for (int k = 0; k < kJointCount; ++k) data->qpos[address_[k]] = q[k];
  mj_fwdPosition(model, data);
  mjtNum dense[kJointCount * kJointCount];
  // The sparse M that mj_fwdPosition filled is expanded to a dense nv by nv matrix, then picked
  // out in our order: with address_[0] = 3, M[0] is dense[3 * nv + 3].
  mj_fullM(model, dense, data->qM);
  for (int r = 0; r < kJointCount; ++r) {
    for (int c = 0; c < kJointCount; ++c) {
      M[r * kJointCount + c] = dense[address_[r] * model->nv + address_[c]];
    }
  }
}

void PeerFigure::rates(const Model& ours, const Forcing& forcing, const double* p, const double* q,
                       double* pdot, double* qdot) {
  // qdot = M^-1 p with the engine's factorisation of M.
  for (int k = 0; k < kJointCount; ++k) data->qpos[address_[k]] = q[k];
  mj_fwdPosition(model, data);
  mjtNum rhs[kJointCount], solution[kJointCount];
  for (int k = 0; k < kJointCount; ++k) rhs[address_[k]] = p[k];
  // Solves M x = p with the factor that mj_fwdPosition just computed, in the engine's dof order;
  // the loops around it convert to and from ours.
  mj_solveM(model, data, solution, rhs, 1);
  for (int k = 0; k < kJointCount; ++k) qdot[k] = solution[address_[k]];

  // qacc under our torques.
  double torque[kJointCount];
  // The posture torques depend on the rates just solved for as well as the angles, so they can
  // only come after the solve.
  postureTorques(ours, forcing, torque, qdot, q);
  for (int k = 0; k < kJointCount; ++k) {
    data->qvel[address_[k]] = qdot[k];
    data->qfrc_applied[address_[k]] = torque[k] + forcing.externalTorque[k];
  }
  mj_forward(model, data);
  double qacc[kJointCount], M[kJointCount * kJointCount];
  for (int k = 0; k < kJointCount; ++k) qacc[k] = data->qacc[address_[k]];
  massMatrix(q, M);

  // Mdot qdot by the fourth-order central difference of M along qdot:
  // (M(q - 2h qdot) - 8 M(q - h qdot) + 8 M(q + h qdot) - M(q + 2h qdot)) / 12h.
  double largest = 0.0;
  for (int k = 0; k < kJointCount; ++k) largest = std::fmax(largest, std::fabs(qdot[k]));
  // The step shrinks as the fastest joint speeds up, so that no angle moves by more than 2h times
  // its rate, below 2e-3. With a largest rate of 9, h = 1e-4 and the largest move is 1.8e-3.
  const double h = 1e-3 / (1.0 + largest);
  double mDot[kJointCount * kJointCount] = {};
  for (const auto& [steps, weight] :
       {std::pair{-2.0, 1.0}, {-1.0, -8.0}, {1.0, 8.0}, {2.0, -1.0}}) {
    double qAt[kJointCount], MAt[kJointCount * kJointCount];
    for (int k = 0; k < kJointCount; ++k) qAt[k] = q[k] + steps * h * qdot[k];
    massMatrix(qAt, MAt);
    for (int x = 0; x < kJointCount * kJointCount; ++x) mDot[x] += weight * MAt[x];
  }
  for (int r = 0; r < kJointCount; ++r) {
    double sum = 0.0;
    for (int c = 0; c < kJointCount; ++c) {
      // Since p = M qdot, its rate is M qacc + Mdot qdot; the stencil's weighted sum becomes Mdot
      // only once it is divided by 12h here.
      sum += M[r * kJointCount + c] * qacc[c] + mDot[r * kJointCount + c] / (12.0 * h) * qdot[c];
    }
    pdot[r] = sum;
  }
}
