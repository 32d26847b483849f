#include "robot/robot_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace gorvik {

namespace {

// Opens without following a link and without waiting on a FIFO, and keeps
// the descriptor only for a regular file with no other name.
int openPlain(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink > 1) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int countRobotFiles(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return 0;
    int n = 0;
    while (const dirent* e = readdir(dir)) {
        const size_t len = std::strlen(e->d_name);
        if (len >= 4 && std::strcmp(e->d_name + len - 4, ".rbf") == 0) ++n;
    }
    closedir(dir);
    return n;
}

bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool putRobotFile(const std::string& folder, const std::string& path, const std::string& text, bool append,
                  std::string* ioError) {
    if (text.size() + 2 > RobotFileLimits::maxFileBytes) return false;
    auto failed = [ioError](const std::string& why) {
        if (ioError) *ioError = why + ": " + std::strerror(errno);
        return false;
    };
    int fd = openPlain(path, O_WRONLY);
    bool fresh = false;
    if (fd < 0) {
        // Only a name that is free may be created.
        struct stat st;
        if (lstat(path.c_str(), &st) == 0) return false;
        if (countRobotFiles(folder.empty() ? "." : folder) >= RobotFileLimits::maxFiles) return false;
        fd = openPlain(path, O_WRONLY | O_CREAT | O_EXCL);
        if (fd < 0) return false;
        fresh = true;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        ::close(fd);
        return false;
    }
    if (append) {
        if (static_cast<size_t>(st.st_size) + text.size() + 2 > RobotFileLimits::maxFileBytes ||
            lseek(fd, 0, SEEK_END) < 0) {
            ::close(fd);
            return false;
        }
        if (!writeAll(fd, text.data(), text.size()) || !writeAll(fd, "\r\n", 2)) {
            const int e = errno;
            // What went in of a line that did not fit is taken out again.
            (void)!ftruncate(fd, st.st_size);
            ::close(fd);
            errno = e;
            return failed("cannot add to the file");
        }
        ::close(fd);
        return true;
    }
    if (fresh) {
        // A new file has nothing to lose: written in place, removed when it fails.
        const bool ok = writeAll(fd, text.data(), text.size()) && writeAll(fd, "\r\n", 2);
        const int e = errno;
        ::close(fd);
        if (ok) return true;
        ::unlink(path.c_str());
        errno = e;
        return failed("cannot write the file");
    }
    ::close(fd);
    // The new text goes into a file of its own in the same folder, which then
    // takes the name (a rename replaces a name, never follows it).
    std::string temp = (folder.empty() ? std::string(".") : folder) + "/.rbf-XXXXXX";
    const int t = ::mkostemp(temp.data(), O_CLOEXEC);
    if (t < 0) return failed("cannot write the file");
    bool ok = ::fchmod(t, st.st_mode & 0777) == 0 && writeAll(t, text.data(), text.size()) && writeAll(t, "\r\n", 2);
    int e = errno;
    if (::close(t) != 0 && ok) {
        ok = false;
        e = errno;
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) == 0) return true;
    if (ok) e = errno;
    ::unlink(temp.c_str());
    errno = e;
    return failed("cannot write the file");
}

std::string getRobotFile(const std::string& path) {
    const int fd = openPlain(path, O_RDONLY);
    if (fd < 0) return {};
    std::string out;
    char buf[65536];
    while (out.size() < RobotFileLimits::maxFileBytes) {
        const size_t want = std::min(sizeof buf, RobotFileLimits::maxFileBytes - out.size());
        const ssize_t n = ::read(fd, buf, want);
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return out;
}

}  // namespace gorvik
