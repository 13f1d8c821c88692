/*
 * Names keys and input kinds in both directions for command lines and session text, and parses
 * --key STEP:KEY against one key table. The table's first six entries are the forcing and pace
 * keys; the time keys after them (pause, step, reset, resume) are found only when timeKeys is set.
 * whyInputDoesNothing and follow share an InputState of paused and holding: a caller asks the
 * first whether an input would act, then follows it so the next check sees the changed state.
 */
#include "app/input.h"

#include <algorithm>

#include "platform/command_line.h"

namespace {

// Both lookups stop at the first match, so keyName(Key::kPause) gives "pause", never "resume",
// while "resume" parses to the pause key.
constexpr struct {
  const char* name;
  Key key;
} kKeyNames[] = {{"left", Key::kLeft},   {"right", Key::kRight},   {"up", Key::kUp},
                 {"down", Key::kDown},   {"slower", Key::kSlower}, {"faster", Key::kFaster},
                 {"pause", Key::kPause}, {"step", Key::kStep},     {"reset", Key::kReset},
                 {"resume", Key::kPause}};  // the pause key goes on too
// The count of leading kKeyNames entries accepted without timeKeys; reordering the table changes
// which names need it.
constexpr int kForcingAndPaceKeys = 6;

// The names keyFromName reads, for a message: "left, right, ...".
std::string keyNameList(bool timeKeys) {
  std::string list;
  for (const auto& entry : kKeyNames) {
    // The pointer difference gives the entry's index, which cuts the list after the sixth name
    // when time keys are not allowed.
    if (!timeKeys && &entry - kKeyNames >= kForcingAndPaceKeys) break;
    list += (list.empty() ? "" : ", ") + std::string(entry.name);
  }
  return list;
}

}  // namespace

bool parseKeyPress(const std::string& text, int64_t lastStep, KeyPress& press, std::string& error,
                   bool timeKeys) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos) {
    error = "--key needs STEP:KEY, not " + inQuotes(text);
    return false;
  }
  const std::string step = text.substr(0, colon), name = text.substr(colon + 1);
  // The message lists exactly the names accepted under timeKeys, so "pause" without time keys is
  // reported unknown alongside the six allowed names.
  if (!keyFromName(name, press.key, timeKeys)) {
    error = "--key " + inQuotes(text) + ": unknown key " + inQuotes(name) + " (" +
            keyNameList(timeKeys) + ")";
    return false;
  }
  const Number read = readWholeNumber(step, press.step);
  if (read == Number::kNotWhole) {
    error = "--key " + inQuotes(text) + ": step " + inQuotes(step) + " is not a whole number";
    return false;
  }
  // Text too big for int64_t lands here as well, with the step echoed as typed. With lastStep 100,
  // "0:left" and "101:left" are both outside 1..100.
  if (read == Number::kTooLarge || press.step < 1 || press.step > lastStep) {
    error =
        "--key " + inQuotes(text) + ": step " + step + " is outside 1.." + std::to_string(lastStep);
    return false;
  }
  return true;
}

const char* keyName(Key key) {
  for (const auto& entry : kKeyNames) {
    if (entry.key == key) return entry.name;
  }
  return "?";
}

bool keyFromName(const std::string& name, Key& key, bool timeKeys) {
  for (const auto& entry : kKeyNames) {
    if (!timeKeys && &entry - kKeyNames >= kForcingAndPaceKeys) break;
    if (name == entry.name) {
      key = entry.key;
      return true;
    }
  }
  return false;
}

void sortKeyPresses(std::vector<KeyPress>& presses) {
  std::stable_sort(presses.begin(), presses.end(),
                   [](const KeyPress& a, const KeyPress& b) { return a.step < b.step; });
}

const char* inputName(Input::Kind kind) {
  switch (kind) {
    case Input::Kind::kKey:
      return "key";
    case Input::Kind::kPause:
      return "pause";
    case Input::Kind::kResume:
      return "resume";
    case Input::Kind::kStep:
      return "step";
    case Input::Kind::kReset:
      return "reset";
    case Input::Kind::kGrab:
      return "grab";
    case Input::Kind::kMove:
      return "move";
    case Input::Kind::kRelease:
      return "release";
    case Input::Kind::kSpeed:
      return "speed";
    case Input::Kind::kGravity:
      return "gravity";
    case Input::Kind::kDamping:
      return "damping";
    case Input::Kind::kKeyTorque:
      return "keys";
    case Input::Kind::kJoint:
      return "joint";
  }
  // The switch covers every kind, so this is reached only by a value outside the enum.
  return "?";
}

bool inputKindOfName(const std::string& name, Input::Kind& kind) {
  using Kind = Input::Kind;
  // Tries each kind through inputName, so the two stay inverse as long as a new kind is added to
  // both.
  for (const Kind k : {Kind::kKey, Kind::kPause, Kind::kResume, Kind::kStep, Kind::kReset,
                       Kind::kGrab, Kind::kMove, Kind::kRelease, Kind::kSpeed, Kind::kGravity,
                       Kind::kDamping, Kind::kKeyTorque, Kind::kJoint}) {
    if (name == inputName(k)) {
      kind = k;
      return true;
    }
  }
  return false;
}

// nullptr means the input acts; otherwise the result is the reason, for a message. Kinds not
// listed, such as key, grab, reset or speed, always act here.
const char* whyInputDoesNothing(const InputState& state, Input::Kind kind) {
  switch (kind) {
    case Input::Kind::kPause:
      return state.paused ? "pause while paused" : nullptr;
    case Input::Kind::kResume:
      return state.paused ? nullptr : "resume while running";
    case Input::Kind::kStep:
      return state.paused ? nullptr : "step while running (a single step comes only while paused)";
    case Input::Kind::kMove:
      return state.holding ? nullptr : "move with no figure held";
    case Input::Kind::kRelease:
      return state.holding ? nullptr : "release with no figure held";
    case Input::Kind::kJoint:
      return state.paused ? nullptr : "a joint set while running (only while paused)";
    default:
      return nullptr;
  }
}

// Reset drops any hold as a release does but leaves paused as it was; other kinds change nothing.
void follow(InputState& state, const Input& input) {
  switch (input.kind) {
    case Input::Kind::kPause:
      state.paused = true;
      break;
    case Input::Kind::kResume:
      state.paused = false;
      break;
    case Input::Kind::kReset:
    case Input::Kind::kRelease:
      state.holding = false;
      break;
    case Input::Kind::kGrab:
      state.holding = true;
      break;
    default:
      break;
  }
}
