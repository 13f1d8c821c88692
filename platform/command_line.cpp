/*
 * Keeps each declared option as a Declared record, in declaration order. Each parse builds a new
 * CLI11 parser from these records and turns CLI11's errors into one-line messages. Unless help was
 * asked, it then runs each flag's setter and the reader of each occurrence that counts. usage
 * builds its text from the same records. The free functions make readers for numbers and word
 * choices and quote text for messages.
 */
#include "platform/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>

// What CLI11 knows of one declared option, and how to read it.
struct CommandLine::Declared {
  std::string name;
  // An empty list marks a flag; otherwise its size is the number of values in each occurrence.
  std::vector<std::string> valueNames;
  std::string help;
  Repeat repeat = Repeat::kLastCounts;
  OptionReader read;              // options with values
  std::function<void()> set;      // flags
  CLI::Option* option = nullptr;  // in the parser of the current parse
};

namespace {

// No synopsis line is made longer than this; an item that would pass it starts a new line.
constexpr size_t kUsageWidth = 96;

// The option that a CLI11 message names at its start: "--steps: ..." or "quiet was given ...".
std::string namedIn(const std::string& message) {
  // The name ends at the first colon or space: "--steps: ..." gives "--steps", and "quiet was
  // given ..." gives "quiet", which becomes "--quiet".
  const size_t end = message.find_first_of(": ");
  std::string name = message.substr(0, end);
  if (name.rfind("-", 0) != 0) name = "--" + name;
  return name;
}

// The text given to flag name with '=' in argv, if any.
std::string flagValue(const std::string& name, int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Only the first argument that begins with name= is used: "--quiet=yes" gives "yes". With no
    // such argument the result is empty.
    if (arg.rfind(name + "=", 0) == 0) return arg.substr(name.size() + 1);
  }
  return "";
}

}  // namespace

CommandLine::CommandLine(std::string program, std::string epilogue)
    : program_(std::move(program)), epilogue_(std::move(epilogue)) {}

CommandLine::~CommandLine() = default;

void CommandLine::flag(const std::string& name, const std::string& help,
                       std::function<void()> set) {
  auto declared = std::make_unique<Declared>();
  declared->name = name;
  declared->help = help;
  declared->set = std::move(set);
  // Declaration order is kept: the usage lists options in it, and parse runs setters and readers
  // in it.
  declared_.push_back(std::move(declared));
}

void CommandLine::option(const std::string& name, const std::vector<std::string>& valueNames,
                         const std::string& help, OptionReader read, Repeat repeat) {
  auto declared = std::make_unique<Declared>();
  declared->name = name;
  declared->valueNames = valueNames;
  declared->help = help;
  declared->read = std::move(read);
  declared->repeat = repeat;
  declared_.push_back(std::move(declared));
}

bool CommandLine::parse(int argc, char** argv, std::string& error) {
  helpAsked_ = false;
  // A new parser on each call, so d->option points into it and is only used before parse returns.
  CLI::App app;
  app.set_help_flag();  // ours below, so that the usage is ours
  // Refusing a value makes "--help=x" an error instead of a help request.
  CLI::Option* help = app.add_flag("-h,--help")->disable_flag_override();
  for (const auto& d : declared_) {
    if (d->valueNames.empty()) {
      // TakeAll keeps repeated flags from being refused by CLI11. A flag's setter still runs only
      // once, however often the flag is given.
      d->option = app.add_flag(d->name)->disable_flag_override()->multi_option_policy(
          CLI::MultiOptionPolicy::TakeAll);
    } else {
      const int values = static_cast<int>(d->valueNames.size());
      // Each occurrence takes as many tokens as there are value names, and TakeAll joins all
      // occurrences into one result list. So --save-frame N FILE given twice yields four results.
      d->option = app.add_option(d->name)->type_size(values)->expected(1)->multi_option_policy(
          CLI::MultiOptionPolicy::TakeAll);
    }
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ExtrasError&) {
    const std::string extra = app.remaining().empty() ? "" : app.remaining().front();
    // A lone "-" is reported as an argument, not as an option.
    const bool looksLikeOption = extra.size() > 1 && extra[0] == '-';
    error = (looksLikeOption ? "unknown option " : "unexpected argument ") + inQuotes(extra);
    return false;
  } catch (const CLI::ArgumentMismatch& e) {
    const std::string message = e.what();
    const std::string name = namedIn(message);
    if (message.find("disallowed flag override") != std::string::npos) {
      error = name + " takes no value, not " + inQuotes(flagValue(name, argc, argv));
      return false;
    }
    for (const auto& d : declared_) {
      if (d->name != name) continue;
      // CLI11's "At Most" message means that an option was repeated. Any other mismatch means too
      // few values.
      if (message.find("At Most") != std::string::npos) {
        error = name + " is given more than once";
      } else if (d->valueNames.size() > 1) {
        // The value names are listed, for example "--save-frame needs 2 values (N FILE)".
        error = name + " needs " + std::to_string(d->valueNames.size()) + " values (";
        for (size_t i = 0; i < d->valueNames.size(); ++i) {
          error += (i > 0 ? " " : "") + d->valueNames[i];
        }
        error += ")";
      } else {
        error = "missing value for " + name;
      }
      return false;
    }
    // When no declared option has the name found, CLI11's own message is passed on.
    error = message;
    return false;
  } catch (const CLI::ParseError& e) {
    error = e.what();
    return false;
  }
  // Help is only seen after the rest of the line parsed without error; when it is given, no setter
  // or reader runs.
  if (help->count() > 0) {
    helpAsked_ = true;
    return true;
  }
  for (const auto& d : declared_) {
    if (d->valueNames.empty()) {
      if (d->option->count() > 0) d->set();
      continue;
    }
    const std::vector<std::string>& results = d->option->results();
    const size_t values = d->valueNames.size();
    // Results come in whole groups of values, so this counts occurrences: four results with two
    // value names are two occurrences.
    const size_t given = results.size() / values;
    if (given == 0) continue;
    if (given > 1 && d->repeat == Repeat::kOnce) {
      error = d->name + " is given more than once";
      return false;
    }
    // kEachCounts reads every occurrence; otherwise only the last one is read. With kLastCounts
    // and three occurrences, only g = 2 is read.
    const size_t first = d->repeat == Repeat::kEachCounts ? 0 : given - 1;
    for (size_t g = first; g < given; ++g) {
      const std::vector<std::string> occurrence(
          results.begin() + static_cast<ptrdiff_t>(g * values),
          results.begin() + static_cast<ptrdiff_t>((g + 1) * values));
      // The first reader that fails ends the parse with its message; readers that already ran keep
      // their effects.
      if (!d->read(occurrence, error)) return false;
    }
  }
  return true;
}

std::string CommandLine::usage() const {
  // The synopsis, wrapped under its first option.
  std::string text = "usage: " + program_;
  // Continuation lines are padded so that their items line up under the first option. For program
  // "figures", items start at column 15 on every line.
  const size_t indent = text.size() + 1;
  size_t lineStart = 0;
  const auto append = [&](const std::string& item) {
    if (text.size() - lineStart + 1 + item.size() > kUsageWidth) {
      text += "\n";
      lineStart = text.size();
      text += std::string(indent - 1, ' ');
    }
    text += " " + item;
  };
  std::vector<std::string> heads;
  for (const auto& d : declared_) {
    std::string head = d->name;
    for (const std::string& v : d->valueNames) head += " " + v;
    heads.push_back(head);
    // A trailing "..." marks an option of which each occurrence counts.
    append("[" + head + "]" + (d->repeat == Repeat::kEachCounts ? "..." : ""));
  }
  append("[--help]");
  text += "\n";
  heads.push_back("--help");

  // Each option with its help, in a column.
  size_t column = 0;
  for (const std::string& head : heads) column = std::max(column, head.size());
  // The help column starts four spaces past the longest head, --help included.
  column += 4;
  const auto describe = [&](const std::string& head, const std::string& help) {
    std::string line = "  " + head;
    size_t start = 0;
    for (;;) {
      const size_t end = help.find('\n', start);
      // The min keeps the padding from going below zero. A cleared continuation line gets the full
      // column of spaces, so each help line lines up.
      line += std::string(column - std::min(column, line.size()), ' ') +
              help.substr(start, end == std::string::npos ? std::string::npos : end - start);
      text += line + "\n";
      if (end == std::string::npos) break;
      start = end + 1;
      line.clear();
    }
  };
  // heads was filled in declaration order with --help appended last, so heads[i] belongs to
  // declared_[i].
  for (size_t i = 0; i < declared_.size(); ++i) describe(heads[i], declared_[i]->help);
  describe("--help", "print this and exit");
  text += epilogue_;
  return text;
}

Number readWholeNumber(const std::string& text, int64_t& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // from_chars accepts no leading "+" or space, and ptr != end catches trailing text such as
  // "12x". Digits too many for int64 still reach the end, so they are reported as too large, not
  // as malformed.
  if (text.empty() || ptr != end || (ec != std::errc() && ec != std::errc::result_out_of_range)) {
    return Number::kNotWhole;
  }
  return ec == std::errc::result_out_of_range ? Number::kTooLarge : Number::kWhole;
}

bool parseNumber(const std::string& what, const std::string& text, int64_t lo, int64_t hi,
                 int64_t& value, std::string& error) {
  const Number read = readWholeNumber(text, value);
  if (read == Number::kNotWhole) {
    error = what + " needs a whole number, not " + inQuotes(text);
    return false;
  }
  // A number too large for int64 gets the same range message as one outside lo to hi: with 1 to
  // 100, "0" gives "--steps '0' is out of range (1 to 100)".
  if (read == Number::kTooLarge || value < lo || value > hi) {
    error = what + " " + inQuotes(text) + " is out of range (" + std::to_string(lo) + " to " +
            std::to_string(hi) + ")";
    return false;
  }
  return true;
}

OptionReader wholeNumber(const std::string& name, int64_t lo, int64_t hi,
                         std::function<void(int64_t)> set) {
  // Everything is captured by value so the reader outlives its arguments; set runs only for a
  // value that passed.
  return [=](const std::vector<std::string>& values, std::string& error) {
    int64_t value = 0;
    if (!parseNumber(name, values[0], lo, hi, value, error)) return false;
    set(value);
    return true;
  };
}

OptionReader oneOf(const std::string& name, const std::string& what,
                   const std::vector<std::string>& words, std::function<void(size_t)> set) {
  return [=](const std::vector<std::string>& values, std::string& error) {
    for (size_t i = 0; i < words.size(); ++i) {
      // Words match exactly, including case; set gets the word's index.
      if (values[0] == words[i]) {
        set(i);
        return true;
      }
    }
    std::string list;
    for (size_t i = 0; i < words.size(); ++i) {
      // Words {a, b, c} read "a, b or c"; two read "a or b"; one stands alone.
      list += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
    }
    error = name + " " + inQuotes(values[0]) + ": " + what + " (" + list + ")";
    return false;
  };
}

std::string inQuotes(const std::string& text) {
  std::string out = "'";
  // Going through unsigned char lets bytes from 0x80 up pass through unchanged, so UTF-8 stays
  // readable. Only those below 0x20 and 0x7f become \x escapes, for example \x1b.
  for (const unsigned char c : text) {
    switch (c) {
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\'':
        out += "\\'";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          static const char kHex[] = "0123456789abcdef";
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "'";
}
