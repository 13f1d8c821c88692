// A model read from a URDF file for --model, and how a session names the model it was
// recorded with.
#pragma once

#include <memory>
#include <string>

#include "app/simulation.h"

// Reads the URDF file at path into a tree model, its content's hash kept; false with one line
// in error naming the file and what is wrong.
bool loadModelFile(const std::string& path, std::shared_ptr<const TreeModel>& model,
                   std::string& error);

// Reads --spread's value: a number from -1 to 1 (radians a figure); else says so in error.
bool readSpread(const std::string& text, double& spread, std::string& error);

// The model as a session's first line names it: "NAME HASH", its name (spaces as '_') and the
// FNV-1a hash of its file's text; empty for the built-in figure.
std::string modelIdentity(const TreeModel* model);

// How many bodies a figure of the model has: the built-in figure's where model is null.
inline int32_t modelBodies(const TreeModel* model) {
  return model != nullptr ? model->count() : kJointCount;
}
