// A session: every input that changed the simulation, each at the step it came before, and the
// hash of every figure's state at the start, wherever the user paused, stepped or reset, and at
// the end. Written as plain text, one line each, it replays to the same bits on any build with
// the same sine table.
//
//   figures-session 1 side 10 table exact 8c1f0b9e2a4d7f13 [model NAME HASH] [spread R]
//   state 0 5d0e...                  the state after N steps: its FNV-1a hash
//   120 key left                     an input just before step 121 (after 120 steps)
//   400 pause | 400 resume | 400 step | 400 reset
//   400 grab FIGURE BODY X Y TX TY   a body's point (its drawn frame) taken, the pointer at TX TY
//   401 move TX TY | 405 release     the pointer while a figure is held; letting go
//   500 speed 0.5                    the pace against the wall clock (no bit of the state)
#pragma once

#include <cstdint>
#include <istream>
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
  std::string table;    // the sine table: "exact HASH" or "library HASH"
  std::string model;    // a model from a file: "NAME HASH" (modelIdentity); empty: the figure
  double spread = 0.0;  // figure f's first joint started spread f radians further
  std::vector<SessionLine> lines;
};

inline constexpr const char* kSessionFormat = "figures-session";
inline constexpr int kSessionVersion = 1;

// Appends an input at the given step; a pointer move right after another move of the same step
// replaces it (only the last one before a step acts).
void recordInput(Session& session, int64_t step, const Input& input);
void recordState(Session& session, int64_t step, uint64_t hash);

// The session as the text of its file: its first line, then one line each.
std::string sessionText(const Session& session);
std::string sessionHead(const Session& session);
std::string sessionLineText(const SessionLine& line);

// Reads a session line by line: its first line, then one line at a time, each checked as it
// comes (the rules of readSession below).
class SessionReader {
 public:
  // bodies: how many bodies a figure of this run's model has, which a grab may name.
  SessionReader(std::istream& in, int32_t bodies) : in_(in), bodies_(bodies) {}

  // The first line: the grid's side and the sine table into session (its lines left empty);
  // false with "line 1: what is wrong" in error.
  bool readHeader(Session& session, std::string& error);

  enum class Read { kLine, kEnd, kBad };
  // The next line into line; kBad with "line N: what is wrong" in error.
  Read next(SessionLine& line, std::string& error);

  // The steps that the lines so far take, and the lines among them that cost a step's work
  // of their own (a reset, a single step, a state's digest).
  int64_t steps() const { return steps_; }
  int64_t heavyLines() const { return heavyLines_; }

 private:
  Read bad(const std::string& what, std::string& error) const;

  std::istream& in_;
  int64_t number_ = 0;
  int32_t bodies_;
  int64_t figures_ = 0;
  InputState state_;
  int64_t steps_ = 0;
  int64_t heavyLines_ = 0;
};

// Reads a session's text. On a bad line returns false with "line N: what is wrong" in error:
// a first line that is not this format, an unknown input, a step before the previous line's, a
// figure or body that does not exist, a number that does not parse, or an input that cannot
// come where it does (a step while running, a move or release with nothing held, any step
// number but the current one while paused).
bool readSession(const std::string& text, Session& session, std::string& error, int32_t bodies);

// What a session to replay may ask for: at most kMostSessionBytes of text, its last step at most
// kMostReplaySteps, and at most kMostReplayWork figure-steps (its steps and the lines that cost a
// step's work of their own, each times the grid's figures): a few minutes to half an hour of
// stepping, whatever the file.
inline constexpr int64_t kMostSessionBytes = int64_t{64} << 20;
inline constexpr int64_t kMostReplaySteps = 1'000'000'000;
inline constexpr double kMostReplayWork = 1e10;

// Checks the session file at path for --replay, line by line, keeping none: a regular file
// within the bounds above, every line good, recorded with this run's sine table (which must be
// built) and the model of this run (model: modelIdentity's, empty for the built-in figure; bodies:
// its figure's count). Its first line in session (no lines); on failure a one-line message in
// error that names the file.
bool checkSessionFile(const std::string& path, const std::string& model, int32_t bodies,
                      Session& session, std::string& error);
