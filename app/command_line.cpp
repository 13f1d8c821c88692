/*
 * Parses the pieces of command-line values that both programs share: whole numbers held to a
 * range, and --key STEP:KEY presses, each failure written as a one-line message into error.
 * readWholeNumber does the reading for both parsers, which then check the range themselves;
 * sortKeyPresses then puts the presses in step order.
 */
#include "app/command_line.h"

#include <algorithm>
#include <charconv>

namespace {

// Exact, case-sensitive match against the six names, so "Left" fails and key is left as it was.
bool parseKeyName(const std::string& name, ScriptedKey& key) {
  static const struct {
    const char* name;
    ScriptedKey key;
  } kNames[] = {{"left", ScriptedKey::kLeft},     {"right", ScriptedKey::kRight},
                {"up", ScriptedKey::kUp},         {"down", ScriptedKey::kDown},
                {"slower", ScriptedKey::kSlower}, {"faster", ScriptedKey::kFaster}};
  for (const auto& entry : kNames) {
    if (name == entry.name) {
      key = entry.key;
      return true;
    }
  }
  return false;
}

}  // namespace

Number readWholeNumber(const std::string& text, int64_t& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // from_chars takes an optional minus but no plus sign or spaces, and it stops at the first
  // non-digit, so "12a" leaves ptr short of end and is not whole. A run of digits too big for
  // int64_t reaches end with result_out_of_range, which is told apart as kTooLarge.
  if (text.empty() || ptr != end || (ec != std::errc() && ec != std::errc::result_out_of_range)) {
    return Number::kNotWhole;
  }
  return ec == std::errc::result_out_of_range ? Number::kTooLarge : Number::kWhole;
}

bool parseNumber(const std::string& what, const std::string& text, int64_t lo, int64_t hi,
                 int64_t& value, std::string& error) {
  const Number read = readWholeNumber(text, value);
  if (read == Number::kNotWhole) {
    error = what + " needs a whole number, not '" + text + "'";
    return false;
  }
  // Text too large shares the out-of-range message: with lo 1 and hi 8, both "0" and
  // "99999999999999999999" give out of range (1 to 8).
  if (read == Number::kTooLarge || value < lo || value > hi) {
    error = what + " " + text + " is out of range (" + std::to_string(lo) + " to " +
            std::to_string(hi) + ")";
    return false;
  }
  return true;
}

bool parseKeyPress(const std::string& text, int64_t lastStep, KeyPress& press, std::string& error) {
  // Splits at the first colon, so "3:left:x" gives the key name "left:x", which is unknown. The
  // name is checked before the step.
  const size_t colon = text.find(':');
  if (colon == std::string::npos) {
    error = "--key needs STEP:KEY, not '" + text + "'";
    return false;
  }
  const std::string step = text.substr(0, colon), name = text.substr(colon + 1);
  if (!parseKeyName(name, press.key)) {
    error =
        "--key " + text + ": unknown key '" + name + "' (left, right, up, down, slower, faster)";
    return false;
  }
  const Number read = readWholeNumber(step, press.step);
  if (read == Number::kNotWhole) {
    error = "--key " + text + ": step '" + step + "' is not a whole number";
    return false;
  }
  if (read == Number::kTooLarge || press.step < 1 || press.step > lastStep) {
    error = "--key " + text + ": step " + step + " is outside 1.." + std::to_string(lastStep);
    return false;
  }
  return true;
}

void sortKeyPresses(std::vector<KeyPress>& presses) {
  std::stable_sort(presses.begin(), presses.end(),
                   [](const KeyPress& a, const KeyPress& b) { return a.step < b.step; });
}
