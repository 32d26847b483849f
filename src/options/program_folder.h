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
// An installed game also gives a new folder its sample robots (see
// copySampleRobots).
std::string makeProgramFolder(const std::string& given);

// The sample robots of an installed game, found from where the running
// program is: share/gorvik/robots under the prefix of `program` (installed in
// bin/ or libexec/gorvik/). Empty when there are none (a build tree).
std::string sampleRobotsFor(const std::string& program);

// Copies the sample robot files of `samples` into FOLDER/robots when FOLDER
// has no robots folder yet. A folder the player has is never touched, and no
// file is ever copied over another. Returns the number of files copied.
int copySampleRobots(const std::string& folder, const std::string& samples);

}  // namespace gorvik
