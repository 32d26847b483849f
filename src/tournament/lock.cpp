// The league folder's lock and the claims of single matches: flock(2) on
// files in the folder, so the kernel (or the NFS lock manager) lets them go
// with the process, whether it ends or is killed.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "tournament/league.h"

namespace fs = std::filesystem;

namespace gorvik::tournament {

namespace {

std::string lockPath(const std::string& dir) { return (fs::path(dir) / "league.lock").string(); }

std::string claimPath(const std::string& dir, int index) {
    char name[32];
    std::snprintf(name, sizeof name, "%06d.lock", index);
    return (fs::path(dir) / "claims" / name).string();
}

std::string hostName() {
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) return "?";
    return host;
}

// Who holds the folder alone, as its holder wrote it: "tournament run, pid N
// on HOST since TIME". Empty when the line names a process of this host that
// is gone.
std::string holder(int fd) {
    char buf[512] = {};
    const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
    std::string line(buf, n > 0 ? static_cast<size_t>(n) : 0);
    if (const size_t nl = line.find('\n'); nl != std::string::npos) line.resize(nl);
    line = terminalSafe(line);
    long pid = 0;
    char host[256] = {};
    if (const char* at = std::strstr(line.c_str(), ", pid ");
        at && std::sscanf(at, ", pid %ld on %255s", &pid, host) == 2 && hostName() == host && pid > 0 &&
        ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
        return {};
    return line;
}

}  // namespace

FolderLock::~FolderLock() { release(); }

bool FolderLock::take(const std::string& dir, bool alone, const std::string& what, std::string& error) {
    release();
    const std::string path = lockPath(dir);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "cannot open the lock " + path + (fd < 0 ? std::string(": ") + std::strerror(errno) : std::string());
        if (fd >= 0) ::close(fd);
        return false;
    }
    if (::flock(fd, (alone ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        const int e = errno;
        std::string who = e == EWOULDBLOCK ? holder(fd) : std::string();
        ::close(fd);
        if (e != EWOULDBLOCK) {
            error = "cannot lock " + path + ": " + std::strerror(e);
        } else {
            if (who.empty()) who = "tournament play processes";
            error = dir + " is in use by " + who + "; wait for it to end, or use another folder";
        }
        return false;
    }
    fd_ = fd;
    alone_ = alone;
    if (alone) {
        const std::time_t now = std::time(nullptr);
        char when[64] = {};
        std::tm utc{};
        gmtime_r(&now, &utc);
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S UTC", &utc);
        const std::string line = what + ", pid " + std::to_string(::getpid()) + " on " + hostName() + " since " + when + "\n";
        if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, line.data(), line.size(), 0) != static_cast<ssize_t>(line.size())) {
            // The lock holds without the note; a second runner only learns less.
        }
    }
    return true;
}

void FolderLock::release() {
    if (fd_ < 0) return;
    if (alone_ && ::ftruncate(fd_, 0) != 0) {
        // A stale note names a process that is gone; holder() says nothing then.
    }
    ::close(fd_);
    fd_ = -1;
}

int claimMatch(const std::string& dir, int index) {
    std::error_code ec;
    fs::create_directories(fs::path(dir) / "claims", ec);
    const std::string path = claimPath(dir, index);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void releaseClaim(const std::string& dir, int index, int fd) {
    if (fd < 0) return;
    // Unlinked while held: a player that opened it before waits for nothing
    // (its try fails, or it gets the lock and finds the result written).
    ::unlink(claimPath(dir, index).c_str());
    ::close(fd);
}

}  // namespace gorvik::tournament
