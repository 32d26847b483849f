// The command line of every Gorvik program (gorvik's window and --headless,
// each `gorvik tournament` command, gorview, gorvik-link): options declared
// in a table, parsed alike everywhere. Only the screenshot tool the
// developers run (src/ui/shots) reads its two operands by hand.
//
// Every program takes
//   --name value  and  --name=value   the same;
//   --            ends the options: every later argument is an operand;
//   --help (-h) and --version         answered before anything else runs,
//                                     wherever they stand (an earlier bad
//                                     argument is still reported).
// A program adds an option by adding a row: its name, the value it wants
// (none for a switch), a help line and what to do with the value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace gorvik::options {

// Takes an option's value (empty for a switch) or an operand; returns an
// error message, empty when the argument was taken.
using Take = std::function<std::string(const std::string& value)>;

struct Option {
    std::string name;   // with its dashes: "--games"
    std::string value;  // what the help calls its value ("N"); empty: a switch
    std::string help;   // one line, or several separated by '\n'
    Take take;
};

struct Spec {
    std::string program;        // the name messages start with: "gorvik"
    std::string usage;          // the help text above the options
    std::vector<Option> options;
    std::string notes;          // the help text below the options
    Take operand;               // null: the program takes no operands
    bool optionsBeforeOperands = false;  // the first operand ends the options
};

enum class Outcome { run, help, version, error };

struct Result {
    Outcome outcome = Outcome::run;
    std::string error;  // Outcome::error: one line naming the problem
};

Result parse(const Spec& spec, const std::vector<std::string>& args);

// The usage, every option with its help (and --help, --version), the notes.
std::string helpText(const Spec& spec);

// The one way a program reports a bad command line:
// "PROGRAM: MESSAGE (see --help)"; returns the exit status for it, 2.
int badCommandLine(const Spec& spec, const std::string& message, std::ostream& err);

// Answers what parse() left to the program's common part: prints the help,
// the version or the error and returns the exit status (0 or 2); -1 when the
// program is to run.
int answer(const Spec& spec, const Result& result, std::ostream& out, std::ostream& err);

// The whole of `text` as a decimal number of T (no sign for unsigned, no
// blanks, no '+').
template <typename T>
bool wholeNumber(const std::string& text, T& out);

// Rows for the common kinds of option.
Option flag(std::string name, std::string help, bool& target);
// A number in [min, max]; a bad one is refused with
// "NAME wants WHAT, not 'VALUE'".
Option number(std::string name, std::string value, std::string help, int32_t min, int32_t max, std::string what,
              std::function<void(int32_t)> set);
Option number(std::string name, std::string value, std::string help, int32_t& target, int32_t min, int32_t max,
              std::string what);
Option number(std::string name, std::string value, std::string help, std::optional<int32_t>& target, int32_t min,
              int32_t max, std::string what);
// Any text but an empty one.
Option text(std::string name, std::string value, std::string help, std::string& target, std::string what);

// `text` broken at its blanks into help lines of at most `width` characters
// (a longer word stands alone on its line).
std::string wrap(const std::string& text, size_t width);

// "NAME wants WHAT, not 'VALUE'": the message of a refused value.
std::string wants(const std::string& name, const std::string& what, const std::string& value);

}  // namespace gorvik::options
