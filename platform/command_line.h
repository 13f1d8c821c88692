// What both programs' command lines share: one way of declaring an option (its name, the names
// of its values, its help and how its text is read), parsed by CLI11; one error format (one line
// that names the option and quotes what is wrong); one help format made from the declarations;
// whole numbers; and quoting for messages.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Reads the values of one occurrence of an option; on failure says in error what is wrong,
// naming the option and quoting the value.
using OptionReader =
    std::function<bool(const std::vector<std::string>& values, std::string& error)>;

class CommandLine {
 public:
  // program: the name in the usage; epilogue: lines after the options' (may be empty).
  CommandLine(std::string program, std::string epilogue = "");
  ~CommandLine();
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  // How often an option may be given: once (a second is refused), any number of times with the
  // last counting, or any number of times with each counting.
  enum class Repeat { kOnce, kLastCounts, kEachCounts };

  // An option without a value; set runs when it is given.
  void flag(const std::string& name, const std::string& help, std::function<void()> set);

  // An option with as many values as valueNames has (--save-frame N FILE has two); read runs
  // for each occurrence that counts, in command-line order. help may hold several lines.
  void option(const std::string& name, const std::vector<std::string>& valueNames,
              const std::string& help, OptionReader read, Repeat repeat = Repeat::kLastCounts);

  // Parses argv (argv[0] is the program); false with a one-line message in error. --help and -h
  // end the parse at once: helpAsked() is then true and nothing else is read.
  bool parse(int argc, char** argv, std::string& error);
  bool helpAsked() const { return helpAsked_; }

  // "usage: PROGRAM [--name VALUE]...", then one line or more per option, then the epilogue.
  std::string usage() const;

 private:
  struct Declared;
  std::string program_;
  std::string epilogue_;
  std::vector<std::unique_ptr<Declared>> declared_;
  bool helpAsked_ = false;
};

enum class Number { kWhole, kNotWhole, kTooLarge };

// Reads text as a whole number (digits with an optional minus sign, nothing else).
Number readWholeNumber(const std::string& text, int64_t& value);

// Reads a whole number from lo to hi into value; otherwise says in error what is wrong with the
// text, naming it as what (the option).
bool parseNumber(const std::string& what, const std::string& text, int64_t lo, int64_t hi,
                 int64_t& value, std::string& error);

// A reader of one whole number from lo to hi for the option name.
OptionReader wholeNumber(const std::string& name, int64_t lo, int64_t hi,
                         std::function<void(int64_t)> set);

// A reader of one of the given words for the option name; what names the kind of value in the
// message ("unknown kernel").
OptionReader oneOf(const std::string& name, const std::string& what,
                   const std::vector<std::string>& words, std::function<void(size_t)> set);

// text quoted for a one-line message: in single quotes, with a newline, a tab, a quote, a
// backslash and other control characters written as escapes, so that the message stays one line.
std::string inQuotes(const std::string& text);
