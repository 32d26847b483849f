/*
 * Opens a file by path and accepts it only when fstat calls it a regular file and its file system
 * is not one of the kernel's own. openPlainFile does both checks and returns the descriptor
 * together with the size fstat reported. readUpTo then reads that descriptor with pread from
 * offset 0, so the descriptor's file position plays no part.
 */
#include "base/plain_file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>

namespace gorvik {

bool onKernelFileSystem(int fd) {
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) return true;  // unknown: not trusted
    // Compares f_type with the magic numbers of linux/magic.h; every other type counts as a disk
    // file system.
    switch (static_cast<unsigned long>(fs.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case DEVPTS_SUPER_MAGIC:
    case BPF_FS_MAGIC:
    case PSTOREFS_MAGIC:
    case EFIVARFS_MAGIC:
    case 0x62656570:  // configfs
        return true;
    default:
        return false;
    }
}

int openPlainFile(const std::string& path, off_t& size, std::string& problem) {
    size = 0;
    // The C string passed to open would end at an embedded NUL, so such a path is refused, and the
    // message shows only the part before the NUL.
    if (path.find('\0') != std::string::npos) {
        problem = "cannot open " + path.substr(0, path.find('\0'));
        return -1;
    }
    int fd;
    // The open is retried on EINTR. O_NONBLOCK keeps the open from waiting on a FIFO that has no
    // writer.
    do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        problem = "cannot open " + path + ": " + std::strerror(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || onKernelFileSystem(fd)) {
        ::close(fd);
        problem = path + " is not a file on a disk";
        // errno is set after close(), so close cannot overwrite the EINVAL that callers see.
        errno = EINVAL;
        return -1;
    }
    size = st.st_size;
    return fd;
}

bool readUpTo(int fd, size_t limit, std::string& out) {
    out.clear();
    char buf[65536];
    while (out.size() < limit) {
        const size_t want = std::min(sizeof buf, limit - out.size());
        // The offset is out.size(), so each read continues where the last one ended. A return of 0
        // (end of file) stops early, leaving out shorter than limit.
        const ssize_t n = ::pread(fd, buf, want, static_cast<off_t>(out.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    return true;
}

}  // namespace gorvik
