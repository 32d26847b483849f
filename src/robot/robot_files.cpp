#include "robot/robot_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

bool putRobotFile(const std::string& folder, const std::string& path, const std::string& text, bool append) {
    if (text.size() + 2 > RobotFileLimits::maxFileBytes) return false;
    int fd = openPlain(path, O_WRONLY);
    if (fd < 0) {
        // Only a name that is free may be created.
        struct stat st;
        if (lstat(path.c_str(), &st) == 0) return false;
        if (countRobotFiles(folder.empty() ? "." : folder) >= RobotFileLimits::maxFiles) return false;
        fd = openPlain(path, O_WRONLY | O_CREAT | O_EXCL);
        if (fd < 0) return false;
    }
    struct stat st;
    bool ok = fstat(fd, &st) == 0;
    if (ok && append) {
        ok = static_cast<size_t>(st.st_size) + text.size() + 2 <= RobotFileLimits::maxFileBytes &&
             lseek(fd, 0, SEEK_END) >= 0;
    } else if (ok) {
        ok = ftruncate(fd, 0) == 0;
    }
    if (ok) ok = writeAll(fd, text.data(), text.size()) && writeAll(fd, "\r\n", 2);
    ::close(fd);
    return ok;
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
