// A JScript program's text as the old dialect reads it, turned into text the
// engine compiles the same way. Plain C++: no engine headers, so the rewrite
// can be tested and fuzzed on its own.
#pragma once

#include <string>
#include <string_view>

namespace gorvik::js102 {

// Two rewrites, each leaving every line where it was:
//
// Conditional compilation. Once @cc_on appears (in code or in a /*@ ... @*/
// comment), /*@ ... @*/ comments hold code, @_jscript and its family read as
// their values, @set makes a variable, and @if/@elif/@else/@end choose text
// while the program is read: the branches not taken are blanked out, so what
// they hold need not even parse. A condition this reader cannot work out (a
// form it does not know) is left to the program as an ordinary if. Before
// @cc_on, /*@ ... @*/ is a comment like any other.
//
// Trailing commas in array literals count an element, as they always did:
// [1,] has length 2 (the engine's standard reading gives 1).
//
// Strings, comments and regular expression literals pass unchanged.
std::string dialectText(std::string_view text);

}  // namespace gorvik::js102
