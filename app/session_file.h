// A session: every input that changed the simulation, each at the step it came before, and the
// hash of every figure's state at the start, wherever the user paused, stepped or reset, and at
// the end. Written as plain text, one line each, it replays to the same bits on any build with
// the same sine table.
//
//   figures-session 1 side 10 table exact 8c1f0b9e2a4d7f13
//   state 0 5d0e...                  the state after N steps: its FNV-1a hash
//   120 key left                     an input just before step 121 (after 120 steps)
//   400 pause | 400 resume | 400 step | 400 reset
//   400 grab FIGURE BODY X Y TX TY   a body's point (its drawn frame) taken, the pointer at TX TY
//   401 move TX TY | 405 release     the pointer while a figure is held; letting go
//   500 speed 0.5                    the pace against the wall clock (no bit of the state)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/input.h"

struct SessionLine {
  int64_t step = 0;  // the steps taken before it, counted from start-up
  bool isState = false;
  Input input;             // an input line
  uint64_t hash = 0;       // a state line
  int64_t lineNumber = 0;  // where it was read from (1 is the first line), 0 if not read
};

struct Session {
  int32_t side = 0;
  std::string table;  // the sine table: "exact HASH" or "library HASH"
  std::vector<SessionLine> lines;
};

inline constexpr const char* kSessionFormat = "figures-session";
inline constexpr int kSessionVersion = 1;

// Appends an input at the given step; a pointer move right after another move of the same step
// replaces it (only the last one before a step acts).
void recordInput(Session& session, int64_t step, const Input& input);
void recordState(Session& session, int64_t step, uint64_t hash);

// The session as the text of its file.
std::string sessionText(const Session& session);

// Reads a session's text. On a bad line returns false with "line N: what is wrong" in error:
// a first line that is not this format, an unknown input, a step before the previous line's, a
// figure or body that does not exist, a number that does not parse, or an input that cannot
// come where it does (a step while running, a move or release with nothing held, any step
// number but the current one while paused).
bool readSession(const std::string& text, Session& session, std::string& error);

// Reads the session file at path (for --replay) and checks that it was recorded with this run's
// sine table, which must be built; on failure a one-line message in error that names the file.
bool loadSession(const std::string& path, Session& session, std::string& error);
