/*
 * Checks a program by passing its row's prepared text to that row's check.
 */
#include "scripting/programs/program_check.h"

namespace gorvik {

ScriptError checkProgram(const std::string& text, const Language& language) {
    return language.check(language.prepare(text));
}

}  // namespace gorvik
