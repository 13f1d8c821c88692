/*
 * Writes sessions as text and reads them back through SessionReader, which checks each line
 * against what the lines before it did. readHeader must come first: it parses the head with its
 * optional model and spread, and sets the figure count that next bounds grabs by. next then parses
 * one line at a time, refuses an input that would do nothing given the InputState it follows, and
 * counts the steps and the lines that cost a step's work. readSession keeps every line;
 * checkSessionFile streams a file through the same reader keeping none, adding bounds on size,
 * steps, work, model and sine table.
 */
#include "app/session_file.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/figure_grid.h"
#include "app/model_file.h"
#include "app/pace.h"
#include "platform/command_line.h"

namespace {

// A number as it must come back: 17 significant digits.
std::string exact(double x) {
  // Enough significant digits for strtod to give back the same double.
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", x);
  return text;
}

// A blank line yields no words, which next refuses as an empty line.
std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

bool readWhole(const std::string& text, int64_t lo, int64_t hi, int64_t& value) {
  return readWholeNumber(text, value) == Number::kWhole && value >= lo && value <= hi;
}

// Empty text, trailing characters, infinity and NaN are all refused.
bool readFinite(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() && std::isfinite(value);
}

// Exactly 16 lower-case hex digits, so strtoull cannot overflow and upper case is refused.
bool readHash(const std::string& text, uint64_t& hash) {
  if (text.size() != 16 || text.find_first_not_of("0123456789abcdef") != std::string::npos) {
    return false;
  }
  hash = std::strtoull(text.c_str(), nullptr, 16);
  return true;
}

}  // namespace

void recordInput(Session& session, int64_t step, const Input& input) {
  // A move directly behind an input move of the same step takes its place; a state line in between
  // keeps both.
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

std::string sessionHead(const Session& session) {
  // Appended piece by piece (GCC 12 misreads a literal + std::to_string as overlapping copies).
  std::string text;
  const auto put = [&text](const std::string& piece) { text.append(piece); };
  put(kSessionFormat);
  put(" ");
  put(std::to_string(kSessionVersion));
  put(" side ");
  put(std::to_string(session.side));
  put(" table ");
  put(session.table);
  // A model or a spread goes into the head only when set, so a session without them has the plain
  // seven-word head; readHeader expects the model before the spread.
  if (!session.model.empty()) {
    put(" model ");
    put(session.model);
  }
  if (session.spread != 0.0) {
    char spread[32];
    // The spread with 17 significant digits, so it reads back as the same double.
    std::snprintf(spread, sizeof spread, " spread %.17g", session.spread);
    put(spread);
  }
  put("\n");
  return text;
}

std::string sessionLineText(const SessionLine& line) {
  std::string text;
  const auto put = [&text](const std::string& piece) { text.append(piece); };
  if (line.isState) {
    put("state ");
    put(std::to_string(line.step));
    put(" ");
    put(hexHash(line.hash));
    put("\n");
    return text;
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
    // Each of these settings carries one scale in value.
    case Input::Kind::kGravity:
    case Input::Kind::kDamping:
    case Input::Kind::kKeyTorque:
      put(" ");
      put(exact(in.value));
      break;
    // A joint input names its figure and body through the grab fields, then its value, the order
    // figureAndBody and coordinate read them back.
    case Input::Kind::kJoint:
      for (const std::string& value :
           {std::to_string(in.grab.figure), std::to_string(in.grab.body), exact(in.value)}) {
        put(" ");
        put(value);
      }
      break;
    // The remaining kinds carry no values.
    default:
      break;
  }
  put("\n");
  return text;
}

std::string sessionText(const Session& session) {
  std::string text = sessionHead(session);
  for (const SessionLine& line : session.lines) text += sessionLineText(line);
  return text;
}

SessionReader::Read SessionReader::bad(const std::string& what, std::string& error) const {
  // number_ is the last line read, counted from 1; the result is always kBad so callers can return
  // it directly.
  error = "line " + std::to_string(number_) + ": " + what;
  return Read::kBad;
}

bool SessionReader::readHeader(Session& session, std::string& error) {
  session = Session{};
  std::string line;
  const auto bad = [&](const std::string& what) {
    this->bad(what, error);
    return false;
  };

  ++number_;
  if (!std::getline(in_, line)) return bad("empty: not a session");
  const std::vector<std::string> head = words(line);
  int64_t version = 0, side = 0;
  // After the table, a model and a spread where the session has them, in that order.
  size_t modelAt = 0, spreadAt = 0, end = 7;
  // A model needs its word, name and hash; with fewer words left it is not taken, and the size
  // check below then refuses the head.
  if (head.size() >= end + 3 && head[end] == "model") modelAt = end, end += 3;
  if (head.size() >= end + 2 && head[end] == "spread") spreadAt = end, end += 2;
  // Every word must be accounted for, so unknown trailing words or a spread written before a model
  // leave size and end unequal and are refused.
  if (head.size() < 7 || head.size() != end || head[0] != kSessionFormat || head[2] != "side" ||
      head[4] != "table") {
    return bad(inQuotes(line) + " is not a session's first line (" + kSessionFormat +
               " VERSION side SIDE table NAME HASH [model NAME HASH] [spread R])");
  }
  if (!readWhole(head[1], 1, 1000, version) || version != kSessionVersion) {
    return bad("version " + inQuotes(head[1]) + " is not " + std::to_string(kSessionVersion));
  }
  if (!readWhole(head[3], 1, kMaxGridSide, side)) {
    return bad("side " + inQuotes(head[3]) + " is not a grid side (1 to " +
               std::to_string(kMaxGridSide) + ")");
  }
  uint64_t tableHash = 0;
  if (!readHash(head[6], tableHash))
    return bad("table hash " + inQuotes(head[6]) + " is not 16 hex digits");
  session.side = static_cast<int32_t>(side);
  session.table = head[5] + " " + head[6];
  // The model hash is checked for form only; name and hash are kept as one string, which
  // checkSessionFile compares with this run's.
  if (modelAt != 0) {
    uint64_t modelHash = 0;
    if (!readHash(head[modelAt + 2], modelHash)) {
      return bad("model hash " + inQuotes(head[modelAt + 2]) + " is not 16 hex digits");
    }
    session.model = head[modelAt + 1] + " " + head[modelAt + 2];
  }
  if (spreadAt != 0) {
    std::string why;
    if (!readSpread(head[spreadAt + 1], session.spread, why)) {
      return bad("spread " + inQuotes(head[spreadAt + 1]) + " is not a number from -1 to 1");
    }
  }
  // Set only once the head is good; until then figures_ is 0 and next refuses every figure number.
  figures_ = side * side;
  return true;
}

SessionReader::Read SessionReader::next(SessionLine& out, std::string& error) {
  std::string line;
  // The end of the text returns kEnd without counting a line.
  if (!std::getline(in_, line)) return Read::kEnd;
  ++number_;
  const auto bad = [&](const std::string& what) { return this->bad(what, error); };
  const std::vector<std::string> w = words(line);
  if (w.empty()) return bad("empty line");
  SessionLine entry;
  entry.lineNumber = number_;
  const bool isState = w[0] == "state";
  const std::string& stepText = isState ? (w.size() > 1 ? w[1] : "") : w[0];
  if (!readWhole(stepText, 0, INT64_MAX, entry.step)) {
    return bad("step " + inQuotes(stepText) + " is not a whole number of steps");
  }
  if (entry.step < steps_) {
    return bad("step " + stepText + " comes before the previous line's " + std::to_string(steps_));
  }
  // While paused only the current step may be named; a single step below raises it.
  if (state_.paused && entry.step != steps_) {
    return bad("step " + stepText + " while paused at step " + std::to_string(steps_));
  }
  steps_ = entry.step;
  if (isState) {
    if (w.size() != 3 || !readHash(w[2], entry.hash)) {
      return bad("a state line is 'state STEP HASH', HASH 16 lower-case hex digits");
    }
    entry.isState = true;
    // Digesting a state costs about a step's work, so it counts among the heavy lines.
    ++heavyLines_;
    out = entry;
    return Read::kLine;
  }
  if (w.size() < 2) return bad("no input after step " + stepText);
  const std::string& kind = w[1];
  Input& input = entry.input;
  // The kind is known before its values are counted, so an unknown word is refused as an input
  // rather than by its count of values.
  if (!inputKindOfName(kind, input.kind)) return bad("unknown input " + inQuotes(kind));
  const auto arguments = [&](size_t count) {
    if (w.size() == 2 + count) return true;
    error = "line " + std::to_string(number_) + ": " + kind + " takes " + std::to_string(count) +
            " value" + (count == 1 ? "" : "s") + ", not " + std::to_string(w.size() - 2);
    return false;
  };
  const auto coordinate = [&](size_t i, double& value) {
    if (readFinite(w[i], value)) return true;
    error = "line " + std::to_string(number_) + ": " + inQuotes(w[i]) + " is not a number";
    return false;
  };
  // Words 2 and 3: a figure of the grid and a body of the model, into input.grab.
  const auto figureAndBody = [&] {
    int64_t body = 0;
    if (!readWhole(w[2], 0, figures_ - 1, input.grab.figure)) {
      bad("figure " + inQuotes(w[2]) + " does not exist (0 to " + std::to_string(figures_ - 1) +
          ")");
      return false;
    }
    if (!readWhole(w[3], 0, bodies_ - 1, body)) {
      bad("body " + inQuotes(w[3]) + " does not exist (0 to " + std::to_string(bodies_ - 1) + ")");
      return false;
    }
    input.grab.body = static_cast<int32_t>(body);
    return true;
  };
  switch (input.kind) {
    case Input::Kind::kKey:
      if (!arguments(1)) return Read::kBad;
      if (!keyFromName(w[2], input.key)) return bad("unknown key " + inQuotes(w[2]));
      break;
    case Input::Kind::kGrab: {
      if (!arguments(6)) return Read::kBad;
      if (!figureAndBody()) return Read::kBad;
      if (!coordinate(4, input.grab.x) || !coordinate(5, input.grab.y) || !coordinate(6, input.x) ||
          !coordinate(7, input.y)) {
        return Read::kBad;
      }
      break;
    }
    case Input::Kind::kMove:
      if (!arguments(2) || !coordinate(2, input.x) || !coordinate(3, input.y)) return Read::kBad;
      break;
    case Input::Kind::kSpeed:
      if (!arguments(1)) return Read::kBad;
      if (!speedOfName(w[2], input.speed)) {
        return bad("speed " + inQuotes(w[2]) + " is not one of " + speedNames());
      }
      break;
    case Input::Kind::kGravity:
    case Input::Kind::kDamping:
    case Input::Kind::kKeyTorque:
      if (!arguments(1) || !coordinate(2, input.value)) return Read::kBad;
      // Scales run from 0 to kMostSettingScale inclusive; coordinate has already refused NaN and
      // infinities.
      if (!(input.value >= 0.0 && input.value <= kMostSettingScale)) {
        return bad(kind + " " + inQuotes(w[2]) + " is not a scale from 0 to " +
                   exact(kMostSettingScale));
      }
      break;
    case Input::Kind::kJoint: {
      if (!arguments(3)) return Read::kBad;
      if (!figureAndBody()) return Read::kBad;
      // A joint's value may be any finite number.
      if (!coordinate(4, input.value)) return Read::kBad;
      break;
    }
    default:
      // Every remaining kind takes no values.
      if (!arguments(0)) return Read::kBad;
      break;
  }
  // A line that would do nothing was never recorded.
  if (const char* why = whyInputDoesNothing(state_, input.kind)) return bad(why);
  follow(state_, input);
  // Raised only after every check: while paused, the line after "400 step" must then be at 401.
  if (input.kind == Input::Kind::kStep) ++steps_;
  // Resets and single steps each cost a step's work of their own, counted with states for
  // checkSessionFile's bound on work.
  if (input.kind == Input::Kind::kStep || input.kind == Input::Kind::kReset) ++heavyLines_;
  out = entry;
  return Read::kLine;
}

bool readSession(const std::string& text, Session& session, std::string& error, int32_t bodies) {
  // Stops at the first bad line; session keeps its head and the lines before it.
  std::istringstream in(text);
  SessionReader reader(in, bodies);
  if (!reader.readHeader(session, error)) return false;
  for (SessionLine line;;) {
    const SessionReader::Read read = reader.next(line, error);
    if (read == SessionReader::Read::kEnd) return true;
    if (read == SessionReader::Read::kBad) return false;
    session.lines.push_back(line);
  }
}

bool checkSessionFile(const std::string& path, const std::string& model, int32_t bodies,
                      Session& session, std::string& error) {
  const auto fail = [&](const std::string& what) {
    error = "session " + inQuotes(path) + what;
    return false;
  };
  std::error_code code;
  // status rather than opening first, so a missing path, a folder and any other non-regular file
  // each get their own message.
  const std::filesystem::file_status status = std::filesystem::status(path, code);
  if (code) {
    error = "cannot read the session " + inQuotes(path) + ": " + code.message();
    return false;
  }
  if (std::filesystem::is_directory(status)) return fail(" is a folder, not a session file");
  if (!std::filesystem::is_regular_file(status)) return fail(" is not a regular file");
  // A size that cannot be found is not refused here; reading still follows.
  const uintmax_t bytes = std::filesystem::file_size(path, code);
  if (!code && bytes > static_cast<uintmax_t>(kMostSessionBytes)) {
    return fail(" is " + std::to_string(bytes) + " bytes, more than a session may have (" +
                std::to_string(kMostSessionBytes >> 20) + " MiB)");
  }
  // Opened in binary, so no line endings are translated before getline sees them.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read the session " + inQuotes(path) + ": " + std::strerror(errno);
    return false;
  }
  SessionReader reader(in, bodies);
  // readHeader's message already starts with its line, so the result names the file, then the line
  // and what is wrong.
  if (!reader.readHeader(session, error)) return fail(", " + error);
  // Another model's bodies are not this one's: said before any line is read by this model's.
  if (session.model != model) {
    const auto named = [](const std::string& m) {
      return m.empty() ? std::string("the built-in figure") : "the model " + inQuotes(m);
    };
    return fail(" was recorded with " + named(session.model) + ", this run has " + named(model));
  }
  const double figures = static_cast<double>(session.side) * session.side;
  for (SessionLine line;;) {
    const SessionReader::Read read = reader.next(line, error);
    if (read == SessionReader::Read::kBad) return fail(", " + error);
    // Checked after every line, so a replay beyond the bounds is refused at the line that first
    // crosses them, not at the end.
    if (reader.steps() > kMostReplaySteps) {
      return fail(", line " + std::to_string(line.lineNumber) + ": step " +
                  std::to_string(reader.steps()) + " is beyond the most a replay takes (" +
                  std::to_string(kMostReplaySteps) + ")");
    }
    // For a 100 by 100 grid, 10,000 figures, steps and heavy lines together may reach 1,000,000
    // before work passes 1e10.
    const double work = static_cast<double>(reader.steps() + reader.heavyLines()) * figures;
    if (work > kMostReplayWork) {
      return fail(", line " + std::to_string(line.lineNumber) + ": " +
                  std::to_string(reader.steps()) + " steps and " +
                  std::to_string(reader.heavyLines()) + " resets, single steps and states of " +
                  std::to_string(static_cast<int64_t>(figures)) +
                  " figures are more work than a replay takes (1e10 figure-steps)");
    }
    // kEnd is tested only after the bounds; line then still holds the last line read.
    if (read == SessionReader::Read::kEnd) break;
  }
  // Tells a failed read apart from the normal end of the text.
  if (in.bad()) {
    error = "cannot read the session " + inQuotes(path) + ": " + std::strerror(errno);
    return false;
  }
  // The sine table is compared last, once every line has been read.
  if (session.table != sineTableName()) {
    return fail(" was recorded with the sine table " + inQuotes(session.table) +
                ", this build has " + inQuotes(sineTableName()));
  }
  return true;
}
