// The program's folder: where gorvik.ini, gorvik.log, results.txt, robot data
// files and audience file requests live, and what the remote command channel
// is named after.
#pragma once

#include <string>

namespace gorvik {

// `given` (from --folder) when not empty, else $GORVIK_HOME when set and not
// empty, else the user's data folder for gorvik (~/.local/share/gorvik). Never
// the current directory or the executable's folder. Made absolute; nothing is
// created.
std::string programFolder(const std::string& given);

// The same, created when missing (a failure shows when its files are used).
std::string makeProgramFolder(const std::string& given);

}  // namespace gorvik
