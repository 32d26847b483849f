// Playing matches: each one a `gorvik --headless` process of its own, at
// most N at once, each under a wall-clock limit.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <iostream>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "recording/side_file.h"
#include "tournament/league.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace gorvik::tournament {

namespace {

volatile sig_atomic_t stopRequested = 0;
void onStop(int) { stopRequested = 1; }

struct Running {
    const Job* job = nullptr;
    pid_t pid = -1;
    int pidfd = -1;  // -1: the kernel has none; polled instead
    Clock::time_point deadline;
    std::string scratch;
    std::string recordPart;
};

std::string lastLine(const std::string& path) {
    std::string text;
    if (!readWhole(path, text, 1 << 20)) return {};
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    const size_t nl = text.find_last_of('\n');
    std::string line = nl == std::string::npos ? text : text.substr(nl + 1);
    if (line.size() > 300) line = line.substr(0, 300) + "...";
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    return line;
}

// Scratch folders are named after the runner that made them, so that one
// killed outright (whose matches die with it) has its folders swept away by
// the next runner of the same user.
const std::string scratchPrefix = "gorvik-match-";

void sweepStaleScratch() {
    std::error_code ec;
    const fs::path tmp = fs::temp_directory_path(ec);
    if (ec) return;
    for (const auto& e : fs::directory_iterator(tmp, ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(scratchPrefix, 0) != 0) continue;
        const size_t dash = name.find('-', scratchPrefix.size());
        if (dash == std::string::npos || dash == scratchPrefix.size() || name.size() != dash + 7) continue;
        const std::string digits = name.substr(scratchPrefix.size(), dash - scratchPrefix.size());
        if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t owner = static_cast<pid_t>(std::stol(digits));
        if (owner <= 0 || ::kill(owner, 0) == 0 || errno != ESRCH) continue;
        struct stat st {};
        if (::lstat(e.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) continue;
        std::error_code rm;
        fs::remove_all(e.path(), rm);
    }
}

std::string recordingName(int index) {
    char name[32];
    std::snprintf(name, sizeof name, "%06d.rec", index);
    return name;
}

bool start(const Plan& plan, const Job& job, const PlayOptions& o, Running& r, std::string& why) {
    r.job = &job;
    std::string pattern = (fs::temp_directory_path() / (scratchPrefix + std::to_string(::getpid()) + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) {
        why = std::string("cannot make a scratch folder: ") + std::strerror(errno);
        return false;
    }
    r.scratch = pattern;
    std::error_code ec;
    fs::create_directory(fs::path(r.scratch) / "home", ec);
    if (plan.record) {
        fs::create_directories(fs::path(o.dir) / "recordings", ec);
        r.recordPart = (fs::path(o.dir) / "recordings" / (recordingName(job.index) + ".part")).string();
    }
    const std::vector<std::string> args = headlessArgs(plan, job, (fs::path(r.scratch) / "home").string(),
                                                       (fs::path(r.scratch) / "result.json").string(), r.recordPart);
    std::vector<char*> argv;
    std::string exe = o.gorvik;
    argv.push_back(exe.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string errPath = (fs::path(r.scratch) / "stderr").string();
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        why = std::string("cannot start a match: ") + std::strerror(errno);
        return false;
    }
    if (pid == 0) {
        // A match never outlives the runner that waits for it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
        const int devnull = ::open("/dev/null", O_RDWR);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (devnull >= 0) {
            ::dup2(devnull, 0);
            ::dup2(devnull, 1);
        }
        if (err >= 0) ::dup2(err, 2);
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGTERM, SIG_DFL);
        ::execv(argv[0], argv.data());
        const char msg[] = "gorvik: cannot start the headless runner\n";
        (void)!::write(2, msg, sizeof msg - 1);
        ::_exit(127);
    }
    r.pid = pid;
    r.pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    r.deadline = Clock::now() + std::chrono::seconds(plan.matchTimeoutS);
    return true;
}

// The result of a finished process.
MatchResult finish(const Plan& plan, Running& r, int status, bool timedOut) {
    MatchResult m;
    m.index = r.job->index;
    m.round = r.job->round;
    m.seed = r.job->seed;
    m.robots = r.job->robots;
    const std::string why = lastLine((fs::path(r.scratch) / "stderr").string());
    if (timedOut) {
        m.reason = "took longer than the " + std::to_string(plan.matchTimeoutS) + " s limit of a match";
    } else if (WIFSIGNALED(status)) {
        m.reason = "the match ended by signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
    } else if (WEXITSTATUS(status) != 0) {
        m.reason = "exit status " + std::to_string(WEXITSTATUS(status)) + (why.empty() ? "" : ": " + why);
    } else {
        std::string text;
        readWhole((fs::path(r.scratch) / "result.json").string(), text, 1 << 20);
        const QJsonObject doc = QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
        const QJsonArray robots = doc["robots"].toArray();
        if (static_cast<size_t>(robots.size()) != r.job->robots.size()) {
            m.reason = "the match wrote no usable results";
        } else {
            for (const auto& v : robots) m.scores.push_back(static_cast<int64_t>(v.toObject()["score"].toDouble()));
            m.done = true;
        }
    }
    std::error_code ec;
    if (!r.recordPart.empty()) {
        const fs::path part = r.recordPart;
        if (m.done && fs::exists(part, ec)) {
            // The files beside it go with it, under its final name.
            const fs::path rec = part.parent_path() / recordingName(m.index);
            if (renameRecordingFiles(part.string(), rec.string())) m.recording = "recordings/" + recordingName(m.index);
        } else {
            fs::remove(part, ec);
            removeSideFiles(part.string());
        }
    }
    if (!m.done) m.scores.clear();
    fs::remove_all(r.scratch, ec);
    if (r.pidfd >= 0) ::close(r.pidfd);
    return m;
}

std::string clock(double seconds) {
    const long s = static_cast<long>(seconds + 0.5);
    char buf[32];
    if (s >= 3600)
        std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
    return buf;
}

struct Progress {
    bool on = false;
    int total = 0, done = 0, failed = 0, before = 0;
    Clock::time_point begun = Clock::now();
    void show() {
        if (!on) return;
        const double secs = std::chrono::duration<double>(Clock::now() - begun).count();
        const int playedNow = done - before;
        const double rate = secs > 0 ? playedNow / secs : 0;
        const int width = 30;
        const int filled = total ? width * done / total : width;
        std::string bar(static_cast<size_t>(filled), '#');
        bar.resize(width, '.');
        std::string line = "\r" + std::to_string(done) + "/" + std::to_string(total) + " [" + bar + "] ";
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.1f matches/s", rate);
        line += buf;
        if (rate > 0 && done < total) line += "  " + clock((total - done) / rate) + " left";
        if (failed) line += "  " + std::to_string(failed) + " failed";
        std::cerr << line << "\x1b[K" << std::flush;
    }
    void end() {
        if (on) std::cerr << "\n";
    }
};

}  // namespace

int playJobs(const Plan& plan, const std::vector<Job>& jobs, const PlayOptions& o) {
    sweepStaleScratch();
    const auto existing = readResults(o.dir, static_cast<int>(expandPlan(plan).size()));
    std::deque<const Job*> pending;
    Progress progress;
    progress.on = o.progress;
    progress.total = static_cast<int>(jobs.size());
    for (const Job& j : jobs) {
        const auto& have = existing[static_cast<size_t>(j.index)];
        if (have && (have->done || !o.retryFailed))
            ++progress.done;
        else
            pending.push_back(&j);
    }
    progress.before = progress.done;
    stopRequested = 0;
    struct sigaction sa{}, oldInt{}, oldTerm{};
    sa.sa_handler = onStop;
    sigaction(SIGINT, &sa, &oldInt);
    sigaction(SIGTERM, &sa, &oldTerm);
    std::vector<Running> running;
    int failed = 0;
    auto record = [&](MatchResult m) {
        if (!m.done) ++failed, ++progress.failed;
        ++progress.done;
        if (!writeWhole(resultPath(o.dir, m.index), resultJson(m)))
            std::cerr << "gorvik: cannot write " << resultPath(o.dir, m.index) << "\n";
        if (!m.done && !progress.on) std::cerr << "gorvik: match " << m.index << " failed: " << m.reason << "\n";
    };
    progress.show();
    while ((!pending.empty() || !running.empty()) && !stopRequested) {
        while (static_cast<int>(running.size()) < std::max(1, o.jobs) && !pending.empty()) {
            Running r;
            std::string why;
            const Job* job = pending.front();
            pending.pop_front();
            if (start(plan, *job, o, r, why)) {
                running.push_back(r);
            } else {
                MatchResult m;
                m.index = job->index, m.round = job->round, m.seed = job->seed, m.robots = job->robots;
                m.reason = why;
                record(m);
            }
        }
        if (running.empty()) continue;
        std::vector<pollfd> fds;
        bool polled = true;
        auto wake = Clock::now() + std::chrono::seconds(1);
        for (const Running& r : running) {
            if (r.pidfd >= 0) fds.push_back({r.pidfd, POLLIN, 0});
            else polled = false;
            wake = std::min(wake, r.deadline);
        }
        int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(wake - Clock::now()).count()) + 1;
        if (!polled) ms = std::min(ms, 5);
        ::poll(fds.data(), fds.size(), std::max(ms, 0));
        for (size_t i = 0; i < running.size();) {
            Running& r = running[i];
            int status = 0;
            pid_t got = ::waitpid(r.pid, &status, WNOHANG);
            bool timedOut = false;
            if (got == 0 && Clock::now() >= r.deadline) {
                ::kill(r.pid, SIGKILL);
                ::waitpid(r.pid, &status, 0);
                got = r.pid;
                timedOut = true;
            }
            if (got == r.pid) {
                record(finish(plan, r, status, timedOut));
                running.erase(running.begin() + static_cast<long>(i));
            } else {
                ++i;
            }
        }
        progress.show();
    }
    // Stopped: the matches under way are abandoned, to be played on resume.
    for (Running& r : running) {
        ::kill(r.pid, SIGKILL);
        ::waitpid(r.pid, nullptr, 0);
        std::error_code ec;
        fs::remove_all(r.scratch, ec);
        if (!r.recordPart.empty()) {
            fs::remove(r.recordPart, ec);
            removeSideFiles(r.recordPart);
        }
        if (r.pidfd >= 0) ::close(r.pidfd);
    }
    progress.end();
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);
    if (stopRequested) return -1;
    return failed;
}

}  // namespace gorvik::tournament
