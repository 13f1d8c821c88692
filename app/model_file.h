// A model read from a URDF file for --model, and how a session names the model it was
// recorded with.
#pragma once

#include <memory>
#include <string>

#include "app/session_file.h"
#include "app/simulation.h"

// Reads the URDF file at path into a tree model, its content's hash kept; false with one line
// in error naming the file and what is wrong.
bool loadModelFile(const std::string& path, std::shared_ptr<const Model>& model,
                   std::string& error);

// Why the text of a model file named name would be refused, as loadModelFile says it; empty
// where it would run. (The page checks a file before it starts again with it.)
std::string modelFileProblem(const std::string& text, const std::string& name);

// Reads --spread's value: a number from -1 to 1 (radians a figure); else says so in error.
bool readSpread(const std::string& text, double& spread, std::string& error);

// Reads --lanes's value: 1, 2, 4 or 8, no wider than this processor runs; else says so.
bool readLanes(const std::string& text, int& lanes, std::string& error);

// Reads --threads's value: 1 to kMostThreads (stepping/cpu_budget.h), 1 only where the build has no
// threads; else says so.
bool readThreads(const std::string& text, int& threads, std::string& error);

// The model as a session's first line names it: "NAME HASH", its name (spaces as '_') and the
// FNV-1a hash of its file's text; empty for the built-in figure.
std::string modelIdentity(const Model* model);

// The start-up that the window, the page and the runner share, before anything runs: the model
// file at modelPath (none: the built-in figure) read into stepping, then the session at
// replayPath (none: no replay) checked against that model and this run's sine table (built
// here), its grid's side and spread taken into stepping. False with one line in error that
// names the file and what is wrong.
bool prepareRun(const std::string& modelPath, const std::string& replayPath,
                SteppingOptions& stepping, Session& replay, std::string& error);
