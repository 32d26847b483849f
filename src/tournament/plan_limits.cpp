// A look at a plan's text before the TOML reader sees it: the reader nests
// a table per part of a dotted key and recurses through them, so a key of
// thousands of parts, or brackets nested as deep, would run it out of stack.
#include <string>
#include <vector>

#include "tournament/league.h"

namespace gorvik::tournament {

namespace {

enum class At { key, header, value };

// Skips the string that starts at text[i] (a quote); i ends on its last
// character. Newlines inside a multi-line string are counted.
void skipString(const std::string& text, size_t& i, int& line) {
    const char q = text[i];
    const bool basic = q == '"';
    if (text.compare(i, 3, std::string(3, q)) == 0) {
        for (i += 3; i < text.size(); ++i) {
            if (text[i] == '\n') ++line;
            else if (basic && text[i] == '\\') ++i;
            else if (text.compare(i, 3, std::string(3, q)) == 0) {
                // Up to two more quotes may close it ("""a"""" is a"+").
                i += 2;
                while (i + 1 < text.size() && text[i + 1] == q) ++i;
                return;
            }
        }
        return;
    }
    for (++i; i < text.size() && text[i] != '\n'; ++i) {
        if (basic && text[i] == '\\') ++i;
        else if (text[i] == q) return;
    }
    if (i < text.size() && text[i] == '\n') --i;  // an unclosed string ends at its line; the reader says so
}

}  // namespace

bool planTextBounded(const std::string& text, int& line, std::string& what) {
    line = 0;
    if (text.size() > maxPlanBytes) {
        what = "the plan is larger than " + std::to_string(maxPlanBytes >> 20) + " MB";
        return false;
    }
    line = 1;
    std::vector<char> nest;  // open '[' and '{' of values
    At at = At::key;
    size_t parts = 1;
    auto part = [&]() {
        if (++parts <= maxPlanKeyParts) return true;
        what = "a key of more than " + std::to_string(maxPlanKeyParts) + " parts";
        return false;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
            if (nest.empty()) at = At::key, parts = 1;
            continue;
        }
        if (c == '#') {
            while (i + 1 < text.size() && text[i + 1] != '\n') ++i;
            continue;
        }
        if (c == '"' || c == '\'') {
            skipString(text, i, line);
            continue;
        }
        switch (at) {
            case At::key:
                if (c == '[' && nest.empty()) at = At::header, parts = 1;
                else if (c == '.' && !part()) return false;
                else if (c == '=') at = At::value, parts = 1;
                else if (c == '}' && !nest.empty()) nest.pop_back(), at = At::value;  // an empty inline table
                break;
            case At::header:
                if (c == '.' && !part()) return false;
                break;
            case At::value:
                if (c == '[' || c == '{') {
                    nest.push_back(c);
                    if (nest.size() > maxPlanNesting) {
                        what = "values nested more than " + std::to_string(maxPlanNesting) + " deep";
                        return false;
                    }
                    if (c == '{') at = At::key, parts = 1;
                } else if ((c == ']' || c == '}') && !nest.empty()) {
                    nest.pop_back();
                } else if (c == ',' && !nest.empty() && nest.back() == '{') {
                    at = At::key, parts = 1;
                }
                break;
        }
    }
    return true;
}

}  // namespace gorvik::tournament
