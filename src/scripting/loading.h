#pragma once

#include <cstddef>
#include <string>

namespace gorvik {

// The longest robot program file the game reads.
constexpr size_t maxProgramFileBytes = size_t(1) << 20;

// Reads the robot program file `path` whole: a regular file on a disk, of
// at most maxProgramFileBytes bytes. Otherwise `text` is empty and `problem`
// holds a line for the operator: "no such robot file: PATH" (missing), "PATH
// is not a robot program file", "the robot file PATH is bigger than 1024 KB",
// "cannot read the robot file PATH: REASON" (refused).
enum class ProgramRead { read, missing, refused };
ProgramRead readProgramFile(const std::string& path, std::string& text, std::string& problem);

// The text of a robot program file as the engines get it. The game keeps all
// text in 8 bits, Latin-1, as its files and recordings store it; a program
// file may be written in UTF-8 or in Latin-1. A UTF-8 byte-order mark is
// dropped; a text that is valid UTF-8 is turned into Latin-1 (a character
// beyond Latin-1 becomes '?'); any other text is taken as Latin-1 as it is.
std::string programText(std::string bytes);
// Latin-1 text as UTF-8, for people to read (terminal, windows).
std::string latin1ToUtf8(const std::string& text);

// What follows the last dot of a robot file's name, in lower case ("vbr").
std::string programExtension(const std::string& path);

}  // namespace gorvik
