// What both programs' command lines share: whole numbers, and keys pressed at given idle calls
// (--key STEP:KEY), with which the runner scripts a run and the window a recording.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class ScriptedKey { kLeft, kRight, kUp, kDown, kSlower, kFaster };

struct KeyPress {
  int64_t step;  // pressed just before this idle call, 1-based
  ScriptedKey key;
};

enum class Number { kWhole, kNotWhole, kTooLarge };

// Reads text as a whole number (digits with an optional minus sign, nothing else).
Number readWholeNumber(const std::string& text, int64_t& value);

// Reads a whole number from lo to hi into value; otherwise says in error what is wrong with the
// text, naming it as what (the option).
bool parseNumber(const std::string& what, const std::string& text, int64_t lo, int64_t hi,
                 int64_t& value, std::string& error);

// Reads STEP:KEY, the value of --key, with STEP from 1 to lastStep and KEY one of left, right,
// up, down, slower, faster. On failure says what is wrong in error, naming --key and the text.
bool parseKeyPress(const std::string& text, int64_t lastStep, KeyPress& press, std::string& error);

// Puts the presses in step order, those of one step in the order given.
void sortKeyPresses(std::vector<KeyPress>& presses);
