// A robot program compiled and not run: for checking files and for the
// editor, which checks as the author types.
#pragma once

#include <string>

#include "scripting/script_host.h"

namespace gorvik {

// Compiles `text` (as loading prepares it: Latin-1) in the language chosen
// for it, without running any of it: top-level code could loop, write robot
// files or show boxes. No error: the program compiles.
ScriptError checkProgram(const std::string& text, bool jscript);

}  // namespace gorvik
