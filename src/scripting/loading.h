#pragma once

#include <string>

namespace gorvik {

struct World;

// True for "JScript": by extension, else by the absence of "end sub" and
// "end function" in the text.
bool chooseCLike(const std::string& text, const std::string& ext);
// Every "endif" in any letter case becomes "end if", blindly.
std::string replaceEndif(const std::string& text);
// The handler of a script host's error notification.
void reportScriptError(World& w, int slot);

}  // namespace gorvik
