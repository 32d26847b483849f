// The languages robots are written in, one row each. Loading, the slot
// hosts, the load dialog, the editor and the check of robot files read this
// table; a language is its engine's folder plus its row.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "scripting/script_host.h"

namespace gorvik {

struct Language {
    std::string_view name;  // "VBScript": the host's language(), what the check and the editor say
    // File name extensions, lower case, without the dot: the robot file's
    // own first, then the plain script's.
    std::vector<std::string_view> extensions;
    // For a file whose extension names no language: whether its text is
    // written in this one. Rows are asked in table order; null: never by its
    // text. Text no row claims is taken for the last row's language.
    bool (*claims)(const std::string& text);
    // The program text (Latin-1, as loading reads it) as the engine takes it.
    std::string (*prepare)(const std::string& text);
    std::unique_ptr<ScriptHost> (*make)();
    // Compiles a prepared text without running any of it: top-level code
    // could loop, write robot files or show boxes. No error: it compiles.
    ScriptError (*check)(const std::string& text);
    int timeoutError;  // the error number of a call that ran out of time
    bool cLike;        // braces and semicolons: the editor highlights it so
};

std::span<const Language> languages();

// The language of a program: by the file's extension ("vbr"), else by its text.
const Language& languageOf(const std::string& text, const std::string& extension);
// The row called `name`, or null.
const Language* languageNamed(std::string_view name);
// The row whose extensions hold `extension` (lower case), or null.
const Language* languageOfExtension(std::string_view extension);

// Robot files of any language, which their text tells: "rba", "txt".
std::span<const std::string_view> textExtensions();
// Whether a file with this extension (lower case) is taken for a robot
// program: a language's or one of textExtensions().
bool isProgramExtension(std::string_view extension);

// Every "endif" in any letter case becomes "end if", blindly (VBScript's
// preparation).
std::string replaceEndif(const std::string& text);

}  // namespace gorvik
