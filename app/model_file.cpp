#include "app/model_file.h"

#include "app/figure_grid.h"
#include "urdf/urdf_reader.h"

bool loadModelFile(const std::string& path, std::shared_ptr<const TreeModel>& model,
                   std::string& error) {
  ModelDescription description;
  std::string text;
  if (!readUrdfFile(path, description, error, &text)) return false;
  auto tree = std::make_shared<TreeModel>();
  if (!treeModelOf(description, *tree, error)) {
    error = path + ": " + error;
    return false;
  }
  // FNV-1a over the file's bytes.
  uint64_t hash = 0xcbf29ce484222325ULL;
  for (const unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  tree->contentHash = hash;
  model = std::move(tree);
  return true;
}

std::string modelIdentity(const TreeModel* model) {
  if (model == nullptr) return "";
  std::string name = model->name.empty() ? "model" : model->name;
  for (char& c : name) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) c = '_';
  }
  return name + " " + hexHash(model->contentHash);
}
