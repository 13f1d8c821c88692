#include "app/model_file.h"

#include <cmath>
#include <cstdlib>

#include "app/figure_grid.h"
#include "numerics/sine_table.h"
#include "platform/command_line.h"
#include "urdf/urdf_reader.h"

bool loadModelFile(const std::string& path, std::shared_ptr<const Model>& model,
                   std::string& error) {
  ModelDescription description;
  std::string text;
  if (!readUrdfFile(path, description, error, &text)) return false;
  auto tree = std::make_shared<Model>();
  if (!modelOf(description, *tree, error)) {
    error = path + ": " + error;
    return false;
  }
  tree->contentHash = hashBytes(text);
  model = std::move(tree);
  return true;
}

bool readSpread(const std::string& text, double& spread, std::string& error) {
  char* end = nullptr;
  const double r = std::strtod(text.c_str(), &end);
  if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(r) ||
      std::fabs(r) > 1.0) {
    error = "--spread " + inQuotes(text) + " is not a number from -1 to 1";
    return false;
  }
  spread = r;
  return true;
}

std::string modelIdentity(const Model* model) {
  if (model == nullptr) return "";
  std::string name = model->name.empty() ? "model" : model->name;
  for (char& c : name) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) c = '_';
  }
  return name + " " + hexHash(model->contentHash);
}

bool prepareRun(const std::string& modelPath, const std::string& replayPath,
                SteppingOptions& stepping, Session& replay, std::string& error) {
  if (!modelPath.empty() && !loadModelFile(modelPath, stepping.fileModel, error)) return false;
  if (replayPath.empty()) return true;
  buildSineTable(kSineTableSize);
  if (!checkSessionFile(replayPath, modelIdentity(stepping.fileModel.get()),
                        steppedModel(stepping)->count(), replay, error)) {
    return false;
  }
  stepping.side = replay.side;
  stepping.spread = replay.spread;
  return true;
}
