/*
 * Parses a program's arguments against a table of options and turns the outcome into output and an
 * exit status. parse walks the arguments once, handing each operand to the spec's operand callback
 * and each option's value to its take callback. It stops at the first error, --help or --version,
 * and answer then prints the help, the version or the error. flag, number and text build common
 * rows whose callbacks write through a reference or setter the caller keeps alive, while helpText
 * and wrap lay out the help.
 */
#include "options/options.h"

#include <charconv>
#include <utility>

#include "options/version.h"

namespace gorvik::options {

namespace {

// Linear search by exact name, dashes included; with duplicate names the first row wins.
const Option* find(const Spec& spec, const std::string& name) {
    for (const Option& o : spec.options)
        if (o.name == name) return &o;
    return nullptr;
}

}  // namespace

// from_chars refuses leading blanks, '+', and '-' for unsigned types; p == end refuses trailing
// text such as '12x'; out-of-range values give result_out_of_range.
template <typename T>
bool wholeNumber(const std::string& text, T& out) {
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, out);
    return !text.empty() && ec == std::errc() && p == end;
}

// Explicit instantiations, since the template's body is only in this file.
template bool wholeNumber<int32_t>(const std::string&, int32_t&);
template bool wholeNumber<int64_t>(const std::string&, int64_t&);
template bool wholeNumber<uint64_t>(const std::string&, uint64_t&);

Result parse(const Spec& spec, const std::vector<std::string>& args) {
    bool operandsOnly = false;
    for (size_t i = 0; i < args.size(); ++i) {
        // Copied because the name may be cut at '='.
        std::string a = args[i];
        // An operand: anything after "--", a word without a dash, "-" alone.
        if (operandsOnly || a.size() < 2 || a[0] != '-') {
            if (!spec.operand) return {Outcome::error, "unexpected argument '" + a + "'"};
            if (std::string e = spec.operand(a); !e.empty()) return {Outcome::error, e};
            // Example: with optionsBeforeOperands, in '--games 3 a.bot --x' the '--x' is a second
            // operand.
            if (spec.optionsBeforeOperands) operandsOnly = true;
            continue;
        }
        std::optional<std::string> given;  // the value after '='
        // Only long options split at '='; '-h=1' stays whole and is reported as unknown.
        if (a.compare(0, 2, "--") == 0)
            if (const size_t eq = a.find('='); eq != std::string::npos) {
                given = a.substr(eq + 1);
                a.resize(eq);
            }
        const bool isHelp = a == "--help" || a == "-h", isVersion = a == "--version";
        const Option* option = find(spec, a);
        if (!option && !isHelp && !isVersion && a != "--") return {Outcome::error, "unknown option " + a};
        const bool wantsValue = option && !option->value.empty();
        // This also refuses '--help=x' before help is answered.
        if (given && !wantsValue) return {Outcome::error, "option " + a + " takes no value"};
        if (isHelp) return {Outcome::help, {}};
        if (isVersion) return {Outcome::version, {}};
        // '--' is tested only after the value check, so '--=x' is reported as taking no value.
        if (a == "--") {
            operandsOnly = true;
            continue;
        }
        std::string value;
        if (wantsValue) {
            if (given) {
                value = *given;
            } else if (i + 1 < args.size()) {
                value = args[++i];
            } else {
                return {Outcome::error, "option " + a + " needs a value"};
            }
        }
        // option is non-null here: every null case returned or continued above.
        if (std::string e = option->take(value); !e.empty()) return {Outcome::error, e};
    }
    // A default Result: Outcome::run with no error.
    return {};
}

std::string helpText(const Spec& spec) {
    std::string text = spec.usage;
    if (!text.empty() && text.back() != '\n') text += '\n';
    text += "\nOptions:\n";
    // Each row starts with two spaces and the option, pads to column 24 (or one blank past a
    // longer left part), and puts each further help line alone at column 24; '  --games N' is 11
    // characters, padded to 24.
    auto row = [&](const std::string& left, const std::string& help) {
        std::string line = "  " + left;
        size_t start = 0;
        for (;;) {
            const size_t end = help.find('\n', start);
            line.resize(std::max<size_t>(line.size() + 1, 24), ' ');
            line += help.substr(start, end == std::string::npos ? std::string::npos : end - start);
            text += line + '\n';
            if (end == std::string::npos) break;
            start = end + 1;
            line.clear();
        }
    };
    for (const Option& o : spec.options) row(o.value.empty() ? o.name : o.name + " " + o.value, o.help);
    row("--help", "this text");
    row("--version", "the program's version");
    text += "Options take their value as the next argument or after '=' (--name=value); after --\n"
            "every argument is taken as it is, also one that starts with '-'.\n";
    if (!spec.notes.empty()) text += "\n" + spec.notes;
    // text is never empty here, since the Options heading is always appended.
    if (text.back() != '\n') text += '\n';
    return text;
}

int badCommandLine(const Spec& spec, const std::string& message, std::ostream& err) {
    err << spec.program << ": " << message << " (see --help)\n";
    return 2;
}

int answer(const Spec& spec, const Result& result, std::ostream& out, std::ostream& err) {
    switch (result.outcome) {
    case Outcome::run:
        return -1;
    case Outcome::help:
        out << helpText(spec);
        return 0;
    case Outcome::version:
        out << spec.program << " " << version() << "\n";
        return 0;
    case Outcome::error:
        // Falls out of the switch so badCommandLine formats the error like every other
        // command-line error.
        break;
    }
    return badCommandLine(spec, result.error, err);
}

std::string wants(const std::string& name, const std::string& what, const std::string& value) {
    return name + " wants " + what + ", not '" + value + "'";
}

// A switch: its value is ignored and target set to true; only a reference to target is kept, so it
// must outlive the Option.
Option flag(std::string name, std::string help, bool& target) {
    return {std::move(name), {}, std::move(help), [&target](const std::string&) {
                target = true;
                return std::string();
            }};
}

Option number(std::string name, std::string value, std::string help, int32_t min, int32_t max, std::string what,
              std::function<void(int32_t)> set) {
    // name and what are copied into the callback before name is moved into the returned Option.
    Take take = [name, min, max, what, set = std::move(set)](const std::string& v) {
        int32_t n = 0;
        // Example: with min 1 and max 100, '0' is out of range and '1e2' stops parsing after '1';
        // both get the wants message.
        if (!wholeNumber(v, n) || n < min || n > max) return wants(name, what, v);
        set(n);
        return std::string();
    };
    return {std::move(name), std::move(value), std::move(help), std::move(take)};
}

Option number(std::string name, std::string value, std::string help, int32_t& target, int32_t min, int32_t max,
              std::string what) {
    // Both reference overloads forward to the setter form; the optional one leaves its target
    // engaged.
    return number(std::move(name), std::move(value), std::move(help), min, max, std::move(what),
                  [&target](int32_t n) { target = n; });
}

Option number(std::string name, std::string value, std::string help, std::optional<int32_t>& target, int32_t min,
              int32_t max, std::string what) {
    return number(std::move(name), std::move(value), std::move(help), min, max, std::move(what),
                  [&target](int32_t n) { target = n; });
}

Option text(std::string name, std::string value, std::string help, std::string& target, std::string what) {
    Take take = [name, what, &target](const std::string& v) {
        // An empty value, as from '--name=', is refused rather than stored.
        if (v.empty()) return name + " wants " + what + ", not an empty one";
        target = v;
        return std::string();
    };
    return {std::move(name), std::move(value), std::move(help), std::move(take)};
}

// Greedy fill: a word joins the line when line, blank and word fit in width, else starts a new
// line; runs of blanks give empty words, which are dropped. Example: 'ab cd ef' at width 5 gives
// 'ab cd', then 'ef'.
std::string wrap(const std::string& text, size_t width) {
    std::string out;
    size_t line = 0;  // characters on the line being filled
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const size_t word = end - at;
        if (word > 0) {
            if (line > 0 && line + 1 + word > width) {
                out += '\n';
                line = 0;
            } else if (line > 0) {
                out += ' ';
                ++line;
            }
            out.append(text, at, word);
            line += word;
        }
        // Steps past the blank; at the end, end is size, so at becomes size + 1 and the loop
        // stops.
        at = end + 1;
    }
    return out;
}

}  // namespace gorvik::options
