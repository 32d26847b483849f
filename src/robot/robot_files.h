// Robot files on disk: name + ".rbf" directly in the program's folder. A
// robot file is a regular file of its own: links (symbolic or hard),
// folders, FIFOs and devices under a robot file's name are refused like a
// missing file, so nothing a robot does reaches outside the folder or hangs
// on a special file. Sizes are bounded so robots cannot fill the disk.
#pragma once

#include <cstddef>
#include <string>

namespace gorvik {

struct RobotFileLimits {
    static constexpr size_t maxFileBytes = size_t(1) << 20;  // one robot file
    static constexpr int maxFiles = 256;                     // robot files in the folder
    static constexpr size_t maxNameBytes = 64;               // the name without ".rbf"
};

// Replaces (append false) or extends the file `path` with `text` followed by
// CR LF. Does nothing when the file is not a plain regular file, when it
// would grow past maxFileBytes, or when creating it would make more than
// maxFiles robot files in `folder`. Returns whether it wrote. A replacement
// is written whole beside the file and then takes its name, and a failed
// append is cut back: when the disk fails (full, a size limit) the file keeps
// what it held, and `ioError` (when given) says why.
bool putRobotFile(const std::string& folder, const std::string& path, const std::string& text, bool append,
                  std::string* ioError = nullptr);

// The content of the file `path`, at most maxFileBytes of it; empty when it
// is missing or not a plain regular file.
std::string getRobotFile(const std::string& path);

}  // namespace gorvik
