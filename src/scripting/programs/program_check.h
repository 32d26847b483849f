// A robot program compiled and not run: for checking files and for the
// editor, which checks as the author types.
#pragma once

#include <string>

#include "scripting/languages.h"
#include "scripting/script_host.h"

namespace gorvik {

// Compiles `text` (as loading reads it: Latin-1) in `language`, prepared
// as loading prepares it, without running any of it. No error: the program
// compiles.
ScriptError checkProgram(const std::string& text, const Language& language);

}  // namespace gorvik
