// Files named from outside (a command line, a remote command, a recording
// picked in a dialog) are read only when they are what they claim to be: a
// regular file kept on a disk. The kernel's own file systems (/proc, /sys and
// the like) call their entries regular files but report no size, answer
// with errors or hold more than a disk could; a sparse file reports a size
// its blocks do not back. Callers bound every read by the size found here.
#pragma once

#include <sys/types.h>

#include <string>

namespace gorvik {

// Opens `path` for reading without waiting on a FIFO or taking a terminal.
// Returns the descriptor of a regular file on a disk file system and sets
// `size` to its length; -1 otherwise, with a line for people in `problem`
// ("... is not a file ...", "cannot open ...: reason") and errno set: the
// open's own error, or EINVAL for what is not a plain file.
int openPlainFile(const std::string& path, off_t& size, std::string& problem);

// Whether the open descriptor `fd` lies on a file system of the kernel's own
// (proc, sysfs, debugfs, ...), where sizes and contents are made up.
bool onKernelFileSystem(int fd);

// Reads up to `limit` bytes from offset 0 of `fd` into `out`, going on after
// interruptions. False on a read error (errno kept).
bool readUpTo(int fd, size_t limit, std::string& out);

}  // namespace gorvik
