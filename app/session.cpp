/*
 * Turns a session into text and back, and hashes doubles bit for bit for state and sine-table
 * digests. stateHash and sineTableName fold every double into one FNV-1a running value through
 * hashDouble, and hexHash writes that value as the 16 digits that readHash takes back. recordInput
 * and recordState append lines, and sessionText writes the head and then each line, with numbers
 * from exact so they parse back to the same bits. readSession follows the lines as a replay would,
 * tracking the steps taken, a pause and a held figure, and refuses the first line that could not
 * have been recorded.
 */
#include "app/session.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "app/pace.h"
#include "app/simulation.h"
#include "numerics/sine_table.h"

namespace {

// The start value and the multiplier of 64-bit FNV-1a; every hash in this file begins at
// kFnvOffset.
constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ULL;
constexpr uint64_t kFnvPrime = 0x100000001b3ULL;

// FNV-1a over a double's eight bytes, least significant first (little-endian order, on any
// machine).
uint64_t hashDouble(uint64_t hash, double x) {
  // The double's bit pattern is copied out with memcpy, so 0.0 and -0.0 hash differently.
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  // Bytes are taken by shifting rather than read from memory in order, which fixes the byte order
  // whatever the machine's.
  for (int i = 0; i < 8; ++i) {
    hash ^= (bits >> (8 * i)) & 0xff;
    hash *= kFnvPrime;
  }
  return hash;
}

// The word each kind is written as in a session line; readSession matches the same words. A kind
// not listed here comes out as "?".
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
  }
  return "?";
}

// A number as it must come back: 17 significant digits.
std::string exact(double x) {
  // %.17g gives enough digits for strtod to return the very same double, which a replay to the
  // same bits needs; 32 characters hold the longest such text.
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", x);
  return text;
}

// Splits on any run of whitespace; a blank line gives no words, which readSession refuses as an
// empty line.
std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

// Both bounds are inclusive: lo and hi themselves are accepted.
bool readWhole(const std::string& text, int64_t lo, int64_t hi, int64_t& value) {
  return readWholeNumber(text, value) == Number::kWhole && value >= lo && value <= hi;
}

// Refuses empty text, text with anything after the number, and values that are infinite or NaN,
// such as 1e999, which strtod overflows to infinity.
bool readFinite(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() && std::isfinite(value);
}

bool readHash(const std::string& text, uint64_t& hash) {
  // Only exactly 16 lower-case hex digits, as hexHash writes them: upper case is refused, and the
  // fixed length keeps strtoull within 64 bits.
  if (text.size() != 16 || text.find_first_not_of("0123456789abcdef") != std::string::npos) {
    return false;
  }
  hash = std::strtoull(text.c_str(), nullptr, 16);
  return true;
}

}  // namespace

// For each figure in order, all its angles and then all its momenta, so the same values in another
// order give another hash; an empty grid hashes to kFnvOffset.
uint64_t stateHash(const FigureGrid& grid) {
  uint64_t hash = kFnvOffset;
  for (int64_t f = 0; f < grid.count; ++f) {
    for (int k = 0; k < kJointCount; ++k) hash = hashDouble(hash, grid.angles[f][k]);
    for (int k = 0; k < kJointCount; ++k) hash = hashDouble(hash, grid.momenta[f][k]);
  }
  return hash;
}

std::string sineTableName() {
  uint64_t hash = kFnvOffset;
  // Every entry of the table is hashed, so two builds get the same name only if their tables agree
  // bit for bit; the KIND HASH form is what a session's head holds after the word table.
  for (int32_t i = 0; i < sineTable.count; ++i) hash = hashDouble(hash, sineTable.entries[i]);
  return std::string(sineTableKind()) + " " + hexHash(hash);
}

std::string hexHash(uint64_t hash) {
  // Zero-padded to 16 digits (17 bytes with the terminator), so every hash has the fixed length
  // readHash demands.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

void recordInput(Session& session, int64_t step, const Input& input) {
  // Moves within one step collapse into one line holding the latest pointer: three moves at step
  // 10 leave a single "10 move" line. Only an input move directly behind counts; a state line or
  // another input between them keeps both.
  if (input.kind == Input::Kind::kMove && !session.lines.empty()) {
    SessionLine& last = session.lines.back();
    if (!last.isState && last.step == step && last.input.kind == Input::Kind::kMove) {
      last.input = input;
      return;
    }
  }
  SessionLine line;
  line.step = step;
  line.input = input;
  session.lines.push_back(line);
}

void recordState(Session& session, int64_t step, uint64_t hash) {
  SessionLine line;
  line.step = step;
  line.isState = true;
  line.hash = hash;
  session.lines.push_back(line);
}

std::string sessionText(const Session& session) {
  // Appended piece by piece (GCC 12 misreads a literal + std::to_string as overlapping copies).
  std::string text;
  const auto put = [&text](const std::string& piece) { text.append(piece); };
  // The head, such as "figures-session 1 side 10 table exact HASH" for a 10 by 10 grid, which
  // readSession splits back into its seven words.
  put(kSessionFormat);
  put(" ");
  put(std::to_string(kSessionVersion));
  put(" side ");
  put(std::to_string(session.side));
  put(" table ");
  put(session.table);
  put("\n");
  // A state line is "state STEP HASH"; an input line starts with its step and its kind's word,
  // then the kind's values.
  for (const SessionLine& line : session.lines) {
    if (line.isState) {
      put("state ");
      put(std::to_string(line.step));
      put(" ");
      put(hexHash(line.hash));
      put("\n");
      continue;
    }
    const Input& in = line.input;
    put(std::to_string(line.step));
    put(" ");
    put(inputName(in.kind));
    switch (in.kind) {
      case Input::Kind::kKey:
        put(" ");
        put(keyName(in.key));
        break;
      case Input::Kind::kGrab:
        // Figure, body, the grabbed point and the pointer, in the order readSession reads words 2
        // to 7.
        for (const std::string& value :
             {std::to_string(in.grab.figure), std::to_string(in.grab.body), exact(in.grab.x),
              exact(in.grab.y), exact(in.x), exact(in.y)}) {
          put(" ");
          put(value);
        }
        break;
      case Input::Kind::kMove:
        put(" ");
        put(exact(in.x));
        put(" ");
        put(exact(in.y));
        break;
      case Input::Kind::kSpeed:
        put(" ");
        put(speedName(in.speed));
        break;
      // Kinds not listed above write no values after their word.
      default:
        break;
    }
    put("\n");
  }
  return text;
}

bool readSession(const std::string& text, Session& session, std::string& error) {
  // The session is cleared first, so on failure it holds whatever was read before the bad line.
  session = Session{};
  std::istringstream in(text);
  std::string line;
  int64_t number = 0;
  // number is the line being read, 1 for the head, so every message names where it went wrong.
  const auto bad = [&](const std::string& what) {
    error = "line " + std::to_string(number) + ": " + what;
    return false;
  };

  ++number;
  if (!std::getline(in, line)) return bad("empty: not a session");
  const std::vector<std::string> head = words(line);
  int64_t version = 0, side = 0;
  // The head must be exactly seven words, with the format name and the words side and table in
  // their places.
  if (head.size() != 7 || head[0] != kSessionFormat || head[2] != "side" || head[4] != "table") {
    return bad(inQuotes(line) + " is not a session's first line (" + kSessionFormat +
               " VERSION side SIDE table NAME HASH)");
  }
  // Any version but this build's is refused, even a well-formed one.
  if (!readWhole(head[1], 1, 1000, version) || version != kSessionVersion) {
    return bad("version " + inQuotes(head[1]) + " is not " + std::to_string(kSessionVersion));
  }
  if (!readWhole(head[3], 1, kMaxGridSide, side)) {
    return bad("side " + inQuotes(head[3]) + " is not a grid side (1 to " +
               std::to_string(kMaxGridSide) + ")");
  }
  // The table hash is only checked for its form here; it is kept with its kind as one string.
  uint64_t tableHash = 0;
  if (!readHash(head[6], tableHash))
    return bad("table hash " + inQuotes(head[6]) + " is not 16 hex digits");
  session.side = static_cast<int32_t>(side);
  session.table = head[5] + " " + head[6];
  // Figures are numbered 0 to side*side-1, the range a grab is checked against.
  const int64_t figures = side * side;

  // What the lines do, followed as the replay will: the steps taken, paused, a figure held.
  int64_t steps = 0;
  bool paused = false, holding = false;
  // Each line is checked against those before it, so a session is refused at its first line that
  // could not have been recorded.
  while (std::getline(in, line)) {
    ++number;
    const std::vector<std::string> w = words(line);
    if (w.empty()) return bad("empty line");
    SessionLine entry;
    entry.lineNumber = number;
    const bool isState = w[0] == "state";
    // A state line's step is its second word, an input's its first; a state line with no second
    // word hands readWhole an empty text.
    const std::string& stepText = isState ? (w.size() > 1 ? w[1] : "") : w[0];
    if (!readWhole(stepText, 0, INT64_MAX, entry.step)) {
      return bad("step " + inQuotes(stepText) + " is not a whole number of steps");
    }
    if (entry.step < steps) {
      return bad("step " + stepText + " comes before the previous line's " + std::to_string(steps));
    }
    // While paused no steps are taken, so each line must carry the paused step: after "400 pause"
    // and "400 step", the next line is at 401.
    if (paused && entry.step != steps) {
      return bad("step " + stepText + " while paused at step " + std::to_string(steps));
    }
    steps = entry.step;
    if (isState) {
      if (w.size() != 3 || !readHash(w[2], entry.hash)) {
        return bad("a state line is 'state STEP HASH', HASH 16 lower-case hex digits");
      }
      entry.isState = true;
      session.lines.push_back(entry);
      continue;
    }
    if (w.size() < 2) return bad("no input after step " + stepText);
    const std::string& kind = w[1];
    Input& input = entry.input;
    // Checks the count of values after the step and the kind, writing its own message that names
    // the kind and both counts.
    const auto arguments = [&](size_t count) {
      if (w.size() == 2 + count) return true;
      error = "line " + std::to_string(number) + ": " + kind + " takes " + std::to_string(count) +
              " value" + (count == 1 ? "" : "s") + ", not " + std::to_string(w.size() - 2);
      return false;
    };
    const auto coordinate = [&](size_t i, double& value) {
      if (readFinite(w[i], value)) return true;
      error = "line " + std::to_string(number) + ": " + inQuotes(w[i]) + " is not a number";
      return false;
    };
    if (kind == "key") {
      input.kind = Input::Kind::kKey;
      if (!arguments(1)) return false;
      if (!keyFromName(w[2], input.key)) return bad("unknown key " + inQuotes(w[2]));
    } else if (kind == "pause" || kind == "resume") {
      input.kind = kind == "pause" ? Input::Kind::kPause : Input::Kind::kResume;
      if (!arguments(0)) return false;
      // Pause and resume must alternate: a pause while paused or a resume while running is
      // refused.
      if (paused == (kind == "pause"))
        return bad(kind + " while " + (paused ? "paused" : "running"));
      paused = !paused;
    } else if (kind == "step") {
      input.kind = Input::Kind::kStep;
      if (!arguments(0)) return false;
      if (!paused) return bad("step while running (a single step comes only while paused)");
      // A single step raises the count the next line is held to.
      ++steps;
    } else if (kind == "reset") {
      input.kind = Input::Kind::kReset;
      if (!arguments(0)) return false;
      // A reset lets go of any held figure, so a move after it needs a new grab.
      holding = false;
    } else if (kind == "grab") {
      input.kind = Input::Kind::kGrab;
      if (!arguments(6)) return false;
      int64_t body = 0;
      if (!readWhole(w[2], 0, figures - 1, input.grab.figure)) {
        return bad("figure " + inQuotes(w[2]) + " does not exist (0 to " +
                   std::to_string(figures - 1) + ")");
      }
      if (!readWhole(w[3], 0, kJointCount - 1, body)) {
        return bad("body " + inQuotes(w[3]) + " does not exist (0 to " +
                   std::to_string(kJointCount - 1) + ")");
      }
      input.grab.body = static_cast<int32_t>(body);
      if (!coordinate(4, input.grab.x) || !coordinate(5, input.grab.y) || !coordinate(6, input.x) ||
          !coordinate(7, input.y)) {
        return false;
      }
      // A grab while already holding is accepted.
      holding = true;
    } else if (kind == "move") {
      input.kind = Input::Kind::kMove;
      if (!arguments(2) || !coordinate(2, input.x) || !coordinate(3, input.y)) return false;
      // The values are parsed before the held figure is checked, so a malformed move reports its
      // numbers first.
      if (!holding) return bad("move with no figure held");
    } else if (kind == "speed") {
      input.kind = Input::Kind::kSpeed;
      if (!arguments(1)) return false;
      if (!speedOfName(w[2], input.speed)) {
        return bad("speed " + inQuotes(w[2]) + " is not one of " + speedNames());
      }
    } else if (kind == "release") {
      input.kind = Input::Kind::kRelease;
      if (!arguments(0)) return false;
      if (!holding) return bad("release with no figure held");
      holding = false;
    } else {
      return bad("unknown input " + inQuotes(kind));
    }
    // Only input lines that passed every check are kept; the end of the text ends the loop with
    // true.
    session.lines.push_back(entry);
  }
  return true;
}
