// The jail a match process shuts itself in when it plays strangers' robots
// (a league, a ladder worker): no network, the file system read-only but the
// folders the match writes, the user's home out of sight, no new programs or
// processes, bounded memory and files. Built from what the kernel offers an
// unprivileged process: landlock for files and network, a seccomp filter for
// system calls, resource limits. Plain C++; Linux only.
//
// Entering is for good and for the calling thread and those it starts
// afterwards: call it before any other thread exists.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gorvik::jail {

struct Paths {
    std::vector<std::string> readable;  // files or folders the match reads (robot programs)
    std::vector<std::string> writable;  // folders the match writes in (its program folder, outputs)
};

struct Limits {
    uint64_t memoryBytes = uint64_t(4) << 30;  // the process's data (heap and mappings it writes)
    uint64_t openFiles = 256;
};

// Shuts the process in. Besides `paths`, the system's own folders (/usr,
// /lib, /etc, ...) can be read and /dev/null written. Returns what failed,
// empty when the process is in the jail; on failure nothing is half done
// that would let the match run unjailed (the caller must not go on).
std::string enter(const Paths& paths, const Limits& limits = {});

// The landlock version this kernel offers (0: none).
int landlockVersion();

// In a sanitizer build (tests only) the jail lets the leak checker work: it
// starts a tracing process at exit, and the sanitizer's shadow memory is far
// past any cap, so new processes (not programs) are allowed and memory is not
// capped there. Everything else holds.
extern const bool relaxedForSanitizers;

}  // namespace gorvik::jail
