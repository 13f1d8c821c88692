#include "app/session_file.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "app/figure_grid.h"
#include "app/pace.h"
#include "platform/command_line.h"

namespace {

// A number as it must come back: 17 significant digits.
std::string exact(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", x);
  return text;
}

std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

bool readWhole(const std::string& text, int64_t lo, int64_t hi, int64_t& value) {
  return readWholeNumber(text, value) == Number::kWhole && value >= lo && value <= hi;
}

bool readFinite(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() && std::isfinite(value);
}

bool readHash(const std::string& text, uint64_t& hash) {
  if (text.size() != 16 || text.find_first_not_of("0123456789abcdef") != std::string::npos) {
    return false;
  }
  hash = std::strtoull(text.c_str(), nullptr, 16);
  return true;
}

}  // namespace

void recordInput(Session& session, int64_t step, const Input& input) {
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
  put(kSessionFormat);
  put(" ");
  put(std::to_string(kSessionVersion));
  put(" side ");
  put(std::to_string(session.side));
  put(" table ");
  put(session.table);
  put("\n");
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
      default:
        break;
    }
    put("\n");
  }
  return text;
}

bool readSession(const std::string& text, Session& session, std::string& error) {
  session = Session{};
  std::istringstream in(text);
  std::string line;
  int64_t number = 0;
  const auto bad = [&](const std::string& what) {
    error = "line " + std::to_string(number) + ": " + what;
    return false;
  };

  ++number;
  if (!std::getline(in, line)) return bad("empty: not a session");
  const std::vector<std::string> head = words(line);
  int64_t version = 0, side = 0;
  if (head.size() != 7 || head[0] != kSessionFormat || head[2] != "side" || head[4] != "table") {
    return bad(inQuotes(line) + " is not a session's first line (" + kSessionFormat +
               " VERSION side SIDE table NAME HASH)");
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
  const int64_t figures = side * side;

  // What the lines leave that decides whether the next one acts (the rules of app/input.h), and
  // the steps taken.
  InputState state;
  int64_t steps = 0;
  while (std::getline(in, line)) {
    ++number;
    const std::vector<std::string> w = words(line);
    if (w.empty()) return bad("empty line");
    SessionLine entry;
    entry.lineNumber = number;
    const bool isState = w[0] == "state";
    const std::string& stepText = isState ? (w.size() > 1 ? w[1] : "") : w[0];
    if (!readWhole(stepText, 0, INT64_MAX, entry.step)) {
      return bad("step " + inQuotes(stepText) + " is not a whole number of steps");
    }
    if (entry.step < steps) {
      return bad("step " + stepText + " comes before the previous line's " + std::to_string(steps));
    }
    if (state.paused && entry.step != steps) {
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
    if (!inputKindOfName(kind, input.kind)) return bad("unknown input " + inQuotes(kind));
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
    switch (input.kind) {
      case Input::Kind::kKey:
        if (!arguments(1)) return false;
        if (!keyFromName(w[2], input.key)) return bad("unknown key " + inQuotes(w[2]));
        break;
      case Input::Kind::kGrab: {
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
        if (!coordinate(4, input.grab.x) || !coordinate(5, input.grab.y) ||
            !coordinate(6, input.x) || !coordinate(7, input.y)) {
          return false;
        }
        break;
      }
      case Input::Kind::kMove:
        if (!arguments(2) || !coordinate(2, input.x) || !coordinate(3, input.y)) return false;
        break;
      case Input::Kind::kSpeed:
        if (!arguments(1)) return false;
        if (!speedOfName(w[2], input.speed)) {
          return bad("speed " + inQuotes(w[2]) + " is not one of " + speedNames());
        }
        break;
      default:
        if (!arguments(0)) return false;
        break;
    }
    // A line that would do nothing was never recorded.
    if (const char* why = whyInputDoesNothing(state, input.kind)) return bad(why);
    follow(state, input);
    if (input.kind == Input::Kind::kStep) ++steps;
    session.lines.push_back(entry);
  }
  return true;
}

bool loadSession(const std::string& path, Session& session, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in) {
    error = "cannot read the session " + inQuotes(path) + ": " + std::strerror(errno);
    return false;
  }
  if (!readSession(text.str(), session, error)) {
    error = "session " + inQuotes(path) + ", " + error;
    return false;
  }
  if (session.table != sineTableName()) {
    error = "session " + inQuotes(path) + " was recorded with the sine table " +
            inQuotes(session.table) + ", this build has " + inQuotes(sineTableName());
    return false;
  }
  return true;
}
