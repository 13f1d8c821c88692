// The program's own input vocabulary: the keys it knows (whatever toolkit or page sends them),
// and the inputs that change the simulation, from the user, a script or a session. A toolkit's
// key codes are turned into these at the window's edge (window/controls.cpp); nothing here
// knows them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dynamics/pull.h"

// The keys: the arrows' forcing, one step fewer or more per redraw, pause (or resume), a single
// step and reset.
enum class Key { kLeft, kRight, kUp, kDown, kSlower, kFaster, kPause, kStep, kReset };

// A key's name as --key, a session's "key" line and the page's buttons write it ("left", ...),
// and the key of a name; keyFromName reads the six forcing and pace keys, and with timeKeys
// pause, step and reset too.
const char* keyName(Key key);
bool keyFromName(const std::string& name, Key& key, bool timeKeys = false);

// What changes the simulation. A key becomes one through inputOfKey (app/driver.h): the pause key
// pauses or resumes, the others are what they say.
// The settings' kinds: gravity, every joint's damping and the keys' torque, each a scale of the
// model's own (1: as the model has it), and one joint of one figure set to an angle at rest.
struct Input {
  enum class Kind {
    kKey,
    kPause,
    kResume,
    kStep,
    kReset,
    kGrab,
    kMove,
    kRelease,
    kSpeed,
    kGravity,
    kDamping,
    kKeyTorque,
    kJoint
  };
  Kind kind = Kind::kKey;
  Key key = Key::kLeft;  // kKey: one of the forcing and pace keys
  Grab grab;             // kGrab
  double x = 0.0;        // kGrab, kMove: the pointer in the scene
  double y = 0.0;
  double speed = 0.0;  // kSpeed: one of kSpeeds (app/pace.h)
  // kGravity, kDamping, kKeyTorque: the scale, from 0 to kMostSettingScale; kJoint: the angle
  // (radians) of joint grab.body of figure grab.figure.
  double value = 0.0;
};

// The largest scale a setting takes.
constexpr double kMostSettingScale = 10.0;

// A setting as an input: kind kGravity, kDamping or kKeyTorque with its scale, or kJoint with
// joint body of figure figure at angle value.
inline Input settingInput(Input::Kind kind, double value, int64_t figure = 0, int32_t body = 0) {
  Input in;
  in.kind = kind;
  in.value = value;
  in.grab.figure = figure;
  in.grab.body = body;
  return in;
}

// What the inputs so far leave that decides whether the next one acts.
struct InputState {
  bool paused = false;
  bool holding = false;  // a figure is held
};

// The rules that every input follows, live, scripted or replayed: a pause while paused, a resume
// or a single step while running, a move or a release with no figure held do nothing, and are
// neither applied nor recorded. Null where the input acts; else why not, for a message.
const char* whyInputDoesNothing(const InputState& state, Input::Kind kind);

// The state after an input that acts: a pause pauses, a resume resumes, a grab holds, a release
// or a reset lets go. The simulation (applyInput) and the session reader both follow it.
void follow(InputState& state, const Input& input);

// An input's name as a session writes it ("key", "pause", ...), and the kind of a name.
const char* inputName(Input::Kind kind);
bool inputKindOfName(const std::string& name, Input::Kind& kind);

// A key pressed by a script (--key STEP:KEY), just before idle call step (1-based).
struct KeyPress {
  int64_t step;
  Key key;
};

// Reads STEP:KEY, the value of --key, with STEP from 1 to lastStep and KEY one of left, right,
// up, down, slower, faster, and with timeKeys also pause, step and reset. On failure says what
// is wrong in error, naming --key and the text.
bool parseKeyPress(const std::string& text, int64_t lastStep, KeyPress& press, std::string& error,
                   bool timeKeys = false);

// Puts the presses in step order, those of one step in the order given.
void sortKeyPresses(std::vector<KeyPress>& presses);
