// Text as a JSON string: the one writer of JSON text for every file and
// stream the programs write (results, jobs, summaries, side files).
#pragma once

#include <string>
#include <string_view>

namespace gorvik {

enum class TextFrom {
    latin1,  // the game's own text: every byte is its Latin-1 character
    utf8,    // names from the system (paths, plan names): UTF-8 where the
             // bytes are well-formed UTF-8, any other byte its Latin-1 character
};

enum class JsonOut {
    utf8,   // characters past ASCII as UTF-8
    ascii,  // characters past ASCII as \uXXXX (a surrogate pair past U+FFFF)
};

// Appends `text` as a JSON string, quotes included. '"' and '\' are escaped,
// newline, carriage return and tab as \n \r \t, every other control
// character and DEL as \u00XX. The result is always well-formed UTF-8.
void appendJsonString(std::string& out, std::string_view text, TextFrom from, JsonOut as = JsonOut::utf8);
// The same without the quotes: for a writer that puts them itself.
void appendJsonChars(std::string& out, std::string_view text, TextFrom from, JsonOut as = JsonOut::utf8);
std::string jsonString(std::string_view text, TextFrom from, JsonOut as = JsonOut::utf8);

}  // namespace gorvik
