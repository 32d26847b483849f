#pragma once

#include <string>

namespace gorvik {

struct World;

// The text of a robot program file as the engines get it. The game keeps all
// text in 8 bits, Latin-1, as its files and recordings store it; a program
// file may be written in UTF-8 or in Latin-1. A UTF-8 byte-order mark is
// dropped; a text that is valid UTF-8 is turned into Latin-1 (a character
// beyond Latin-1 becomes '?'); any other text is taken as Latin-1 as it is.
std::string programText(std::string bytes);
// Latin-1 text as UTF-8, for people to read (terminal, windows).
std::string latin1ToUtf8(const std::string& text);

// True for "JScript": by extension, else by the absence of "end sub" and
// "end function" in the text.
bool chooseCLike(const std::string& text, const std::string& ext);
// Every "endif" in any letter case becomes "end if", blindly.
std::string replaceEndif(const std::string& text);
// The handler of a script host's error notification.
void reportScriptError(World& w, int slot);

}  // namespace gorvik
