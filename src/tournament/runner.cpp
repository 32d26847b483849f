// Playing matches: each one a `gorvik --headless` process of its own, at
// most N at once, each under a wall-clock limit.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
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
#include <optional>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "tournament/league.h"
#include "web/page.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace gorvik::tournament {

namespace {

volatile sig_atomic_t stopRequested = 0;
void onStop(int) { stopRequested = 1; }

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

// The match's standard error, read as it comes: nothing of it is kept
// but its last line and the last word of a robot that does not answer.
struct ErrorWatch {
    uint64_t total = 0;
    std::string line;  // the line being read (its first 4 KB)
    std::string last;  // the last line that held anything
    std::optional<NotAnswering> hung;
    void feed(const char* p, size_t n) {
        total += n;
        for (size_t i = 0; i < n; ++i) {
            if (p[i] == '\n') endLine();
            else if (line.size() < 4096) line += p[i];
        }
    }
    void endLine() {
        if (auto h = parseNotAnswering(line)) hung = std::move(h);
        const size_t b = line.find_first_not_of(" \r\t");
        if (b != std::string::npos) last = line.substr(b);
        line.clear();
    }
};

struct Running {
    const Job* job = nullptr;
    pid_t pid = -1;
    int pidfd = -1;  // -1: the kernel has none; polled instead
    int errFd = -1;  // the read end of its standard error
    int claim = -1;
    Clock::time_point deadline, nextSizeCheck;
    std::string scratch;
    std::string partial;  // the recording and its side files, under their final names
    ErrorWatch err;
    std::string stopped;  // why the runner stopped it, when it did
};

std::string partialRoot(const std::string& dir) { return (fs::path(dir) / "recordings" / ".partial").string(); }

// The bytes in the files under `dir` (links not followed); past `limit`
// bytes or 100,000 files the count stops.
uint64_t bytesUnder(const std::string& dir, uint64_t limit) {
    uint64_t total = 0, files = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) == 0) total += static_cast<uint64_t>(st.st_size);
        if (total > limit || ++files > 100000) return limit + 1;
    }
    return total;
}

std::string megabytes(uint64_t bytes) {
    char buf[32];
    if (bytes < (uint64_t(10) << 20))
        std::snprintf(buf, sizeof buf, "%.1f MB", static_cast<double>(bytes) / (1 << 20));
    else
        std::snprintf(buf, sizeof buf, "%llu MB", static_cast<unsigned long long>(bytes >> 20));
    return buf;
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
    std::string record;
    if (plan.record) {
        // What an earlier runner, killed, left of this match goes first.
        r.partial = (fs::path(partialRoot(o.dir)) / recordingName(job.index).substr(0, 6)).string();
        fs::remove_all(r.partial, ec);
        fs::create_directories(r.partial, ec);
        if (ec) {
            why = "cannot make a folder for the recording: " + ec.message();
            fs::remove_all(r.scratch, ec);
            return false;
        }
        record = (fs::path(r.partial) / recordingName(job.index)).string();
    }
    const std::vector<std::string> args = headlessArgs(plan, job, (fs::path(r.scratch) / "home").string(),
                                                       (fs::path(r.scratch) / "result.json").string(), record);
    std::vector<char*> argv;
    std::string exe = o.gorvik;
    argv.push_back(exe.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        why = std::string("cannot start a match: ") + std::strerror(errno);
        return false;
    }
    const pid_t parent = ::getpid();
    const struct rlimit fsize = {static_cast<rlim_t>(o.fileLimit), static_cast<rlim_t>(o.fileLimit)};
    const pid_t pid = ::fork();
    if (pid < 0) {
        why = std::string("cannot start a match: ") + std::strerror(errno);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return false;
    }
    if (pid == 0) {
        // A match never outlives the runner that waits for it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
        // A group of its own, so that stopping it stops whatever it started.
        ::setpgid(0, 0);
        const int devnull = ::open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            ::dup2(devnull, 0);
            ::dup2(devnull, 1);
        }
        ::dup2(pipeFds[1], 2);
        // No one file of the match grows past what all of them may hold.
        ::setrlimit(RLIMIT_FSIZE, &fsize);
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGTERM, SIG_DFL);
        ::signal(SIGXFSZ, SIG_DFL);
        ::execv(argv[0], argv.data());
        const char msg[] = "gorvik: cannot start the headless runner\n";
        (void)!::write(2, msg, sizeof msg - 1);
        ::_exit(127);
    }
    ::setpgid(pid, pid);  // as the child does, whichever comes first
    ::close(pipeFds[1]);
    r.errFd = pipeFds[0];
    ::fcntl(r.errFd, F_SETFL, ::fcntl(r.errFd, F_GETFL) | O_NONBLOCK);
    r.pid = pid;
    r.pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    r.deadline = Clock::now() + std::chrono::seconds(plan.matchTimeoutS);
    r.nextSizeCheck = Clock::now() + std::chrono::milliseconds(200);
    return true;
}

// Reads what the match wrote to its standard error so far; false once it
// is closed (at most 4 MB a call, so one match never starves the others).
bool drain(Running& r) {
    if (r.errFd < 0) return false;
    char buf[65536];
    for (int rounds = 0; rounds < 64; ++rounds) {
        const ssize_t n = ::read(r.errFd, buf, sizeof buf);
        if (n > 0) {
            r.err.feed(buf, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
        ::close(r.errFd);
        r.errFd = -1;
        return false;
    }
    return true;
}

// Stops the match when its files outgrew what it may write.
void checkFiles(Running& r, const PlayOptions& o) {
    if (!r.stopped.empty() || Clock::now() < r.nextSizeCheck) return;
    r.nextSizeCheck = Clock::now() + std::chrono::milliseconds(500);
    uint64_t bytes = bytesUnder(r.scratch, o.fileLimit);
    if (!r.partial.empty() && bytes <= o.fileLimit) bytes += bytesUnder(r.partial, o.fileLimit);
    if (bytes >= o.fileLimit) {
        r.stopped = "stopped: the match wrote more than the " + megabytes(o.fileLimit) +
                    " of files a match may write (recording, side files, robot files)";
        ::kill(-r.pid, SIGKILL);
    }
}

// Moves the recording and every file beside it into DIR/recordings: the
// files beside it first, the recording last, so a recording there always
// has its side files. Returns the recording's path in the league, empty
// when there is none.
std::string keepRecording(const PlayOptions& o, const Running& r, int index) {
    std::error_code ec;
    const fs::path rec = fs::path(r.partial) / recordingName(index);
    struct stat st {};
    if (::lstat(rec.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    if (o.pages) {
        std::string bytes;
        if (readWhole(rec.string(), bytes, size_t(64) << 20)) {
            const QByteArray page = web::recordingPage(QByteArray::fromStdString(bytes),
                                                       QString::fromStdString(recordingName(index)));
            if (!page.isEmpty()) writeWhole(rec.string() + ".html", page.toStdString());
        }
    }
    const fs::path into = fs::path(o.dir) / "recordings";
    const std::string prefix = recordingName(index) + ".";
    for (const auto& e : fs::directory_iterator(r.partial, ec)) {
        const std::string name = e.path().filename().string();
        std::error_code kind;
        if (name.rfind(prefix, 0) != 0 || e.is_symlink(kind) || !e.is_regular_file(kind)) continue;
        std::error_code moved;
        fs::rename(e.path(), into / name, moved);
    }
    fs::rename(rec, into / recordingName(index), ec);
    return ec ? std::string() : "recordings/" + recordingName(index);
}

std::string printable(std::string s, size_t most) {
    if (s.size() > most) s = s.substr(0, most) + "...";
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    return s;
}

// The result of a finished process.
MatchResult finish(const Plan& plan, const PlayOptions& o, Running& r, int status, bool timedOut) {
    // What is in the pipe now; a process the match left behind may hold it
    // open, so its end is not waited for.
    drain(r);
    if (!r.err.line.empty()) r.err.endLine();
    MatchResult m;
    m.index = r.job->index;
    m.round = r.job->round;
    m.seed = r.job->seed;
    m.robots = r.job->robots;
    const std::string why = printable(r.err.last, 300);
    if (!r.stopped.empty()) {
        m.reason = r.stopped;
    } else if (timedOut) {
        m.reason = "took longer than the " + std::to_string(plan.matchTimeoutS) + " s limit of a match";
    } else if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) {
        m.reason = "stopped: a file of the match grew past the " + megabytes(o.fileLimit) + " a match may write";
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
    // A match that hung or failed while a robot sat in one call past its
    // time-out is that robot's loss, not everyone's failure. (Not when the
    // runner stopped it for what it wrote: who wrote it is not known.)
    if (!m.done && r.stopped.empty() && r.err.hung && r.err.hung->slot < static_cast<int>(m.robots.size())) {
        const NotAnswering& h = *r.err.hung;
        m.done = true;
        m.forfeit = h.slot;
        m.scores.assign(m.robots.size(), 0);
        m.reason = "robot " + std::to_string(h.slot) + " \"" + printable(h.name, 100) + "\" forfeits: in one call for " +
                   std::to_string(h.ms) + " ms (" + m.reason + ")";
    }
    if (r.err.total > o.errorLimit)
        m.notes.push_back("wrote " + megabytes(r.err.total) + " to standard error; read, not kept");
    std::error_code ec;
    if (!r.partial.empty()) {
        if (m.done && m.forfeit < 0) m.recording = keepRecording(o, r, m.index);
        // What is left (a failed match's recording and side files) goes.
        // (The folder of all partial matches stays: another player may be
        // making its match's folder in it.)
        fs::remove_all(r.partial, ec);
    }
    if (!m.done) m.scores.clear();
    fs::remove_all(r.scratch, ec);
    if (r.pidfd >= 0) ::close(r.pidfd);
    if (r.errFd >= 0) ::close(r.errFd);
    return m;
}

}  // namespace

std::optional<NotAnswering> parseNotAnswering(const std::string& line) {
    static const std::string head = "Not answering: robot ", mid = " has been in one call for ", tail = " ms";
    if (line.rfind(head, 0) != 0 || line.size() < head.size() + tail.size()) return std::nullopt;
    size_t i = head.size();
    NotAnswering n;
    int64_t slot = 0;
    const size_t digits = line.find_first_not_of("0123456789", i);
    if (digits == i || digits == std::string::npos || digits - i > 4) return std::nullopt;
    slot = std::stoll(line.substr(i, digits - i));
    i = digits;
    if (line.compare(i, 2, " \"") != 0) return std::nullopt;
    const size_t close = line.rfind("\"" + mid);
    if (close == std::string::npos || close < i + 2) return std::nullopt;
    n.name = line.substr(i + 2, close - i - 2);
    i = close + 1 + mid.size();
    const size_t end = line.size() - tail.size();
    if (line.compare(end, tail.size(), tail) != 0 || end <= i || end - i > 12) return std::nullopt;
    if (line.find_first_not_of("0123456789", i) != end) return std::nullopt;
    n.slot = static_cast<int>(slot);
    n.ms = std::stoll(line.substr(i, end - i));
    return n;
}

namespace {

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
    bool bar = false;
    std::ostream* report = nullptr;
    int total = 0, done = 0, failed = 0, before = 0, reportedAt = 0;
    Clock::time_point begun = Clock::now(), lastReport = Clock::now();
    double rate() const {
        const double secs = std::chrono::duration<double>(Clock::now() - begun).count();
        return secs > 0 ? (done - before) / secs : 0;
    }
    std::string rateText() const {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.2f matches/s", rate());
        return buf;
    }
    void show() {
        if (bar) {
            const int width = 30;
            const int filled = total ? width * done / total : width;
            std::string line(static_cast<size_t>(filled), '#');
            line.resize(width, '.');
            line = "\r" + std::to_string(done) + "/" + std::to_string(total) + " [" + line + "] " + rateText();
            if (rate() > 0 && done < total) line += "  " + clock((total - done) / rate()) + " left";
            if (failed) line += "  " + std::to_string(failed) + " failed";
            std::cerr << line << "\x1b[K" << std::flush;
        }
        if (!report || done == reportedAt) return;
        // Off a terminal: a line every tenth of the league, or every 10 s.
        const int step = std::max(1, total / 10);
        const bool due = done == total || done / step != reportedAt / step ||
                         Clock::now() - lastReport >= std::chrono::seconds(10);
        if (!due) return;
        std::string line = std::to_string(done) + " of " + std::to_string(total) + " matches done";
        if (failed) line += " (" + std::to_string(failed) + " failed)";
        line += ", " + rateText();
        if (rate() > 0 && done < total) line += ", " + clock((total - done) / rate()) + " left";
        *report << line << "\n" << std::flush;
        reportedAt = done;
        lastReport = Clock::now();
    }
    void end() {
        if (bar) std::cerr << "\n";
    }
};

}  // namespace

int playJobs(const Plan& plan, const std::vector<Job>& jobs, const PlayOptions& o) {
    sweepStaleScratch();
    const auto existing = readResults(o.dir, static_cast<int>(expandPlan(plan).size()));
    auto finished = [&](const std::optional<MatchResult>& have) { return have && (have->done || !o.retryFailed); };
    std::deque<const Job*> pending;
    Progress progress;
    progress.bar = o.progress;
    progress.report = o.progress ? nullptr : o.report;
    progress.total = static_cast<int>(jobs.size());
    for (const Job& j : jobs) {
        if (finished(existing[static_cast<size_t>(j.index)]))
            ++progress.done;
        else
            pending.push_back(&j);
    }
    progress.before = progress.reportedAt = progress.done;
    if (pending.empty()) {
        if (o.report) *o.report << "nothing to play: " << progress.done << " of " << progress.total << " done\n" << std::flush;
        return 0;
    }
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
        if (!m.done && !progress.bar) std::cerr << "gorvik: match " << m.index << " failed: " << m.reason << "\n";
    };
    progress.show();
    while ((!pending.empty() || !running.empty()) && !stopRequested) {
        while (static_cast<int>(running.size()) < std::max(1, o.jobs) && !pending.empty()) {
            Running r;
            std::string why;
            const Job* job = pending.front();
            pending.pop_front();
            // Another player may have it, or have played it since this one looked.
            r.claim = claimMatch(o.dir, job->index);
            if (r.claim < 0) {
                --progress.total;
                continue;
            }
            std::string text;
            MatchResult have;
            if (readWhole(resultPath(o.dir, job->index), text, 1 << 20) && parseResult(text, have) &&
                finished(have)) {
                releaseClaim(o.dir, job->index, r.claim);
                ++progress.done;
                continue;
            }
            if (start(plan, *job, o, r, why)) {
                running.push_back(r);
            } else {
                MatchResult m;
                m.index = job->index, m.round = job->round, m.seed = job->seed, m.robots = job->robots;
                m.reason = why;
                record(m);
                releaseClaim(o.dir, job->index, r.claim);
            }
        }
        if (running.empty()) continue;
        std::vector<pollfd> fds;
        bool polled = true;
        auto wake = Clock::now() + std::chrono::milliseconds(500);
        for (const Running& r : running) {
            if (r.pidfd >= 0) fds.push_back({r.pidfd, POLLIN, 0});
            else polled = false;
            if (r.errFd >= 0) fds.push_back({r.errFd, POLLIN, 0});
            wake = std::min(wake, r.deadline);
        }
        int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(wake - Clock::now()).count()) + 1;
        if (!polled) ms = std::min(ms, 5);
        ::poll(fds.data(), fds.size(), std::max(ms, 0));
        for (size_t i = 0; i < running.size();) {
            Running& r = running[i];
            drain(r);
            checkFiles(r, o);
            int status = 0;
            pid_t got = ::waitpid(r.pid, &status, WNOHANG);
            bool timedOut = false;
            if (got == 0 && Clock::now() >= r.deadline) {
                ::kill(-r.pid, SIGKILL);
                ::waitpid(r.pid, &status, 0);
                got = r.pid;
                timedOut = true;
            }
            if (got == r.pid) {
                ::kill(-r.pid, SIGKILL);  // what it left running
                record(finish(plan, o, r, status, timedOut));
                releaseClaim(o.dir, r.job->index, r.claim);
                running.erase(running.begin() + static_cast<long>(i));
            } else {
                ++i;
            }
        }
        progress.show();
    }
    // Stopped: the matches under way are abandoned, to be played on resume.
    for (Running& r : running) {
        ::kill(-r.pid, SIGKILL);
        ::waitpid(r.pid, nullptr, 0);
        std::error_code ec;
        fs::remove_all(r.scratch, ec);
        if (!r.partial.empty()) fs::remove_all(r.partial, ec);
        if (r.pidfd >= 0) ::close(r.pidfd);
        if (r.errFd >= 0) ::close(r.errFd);
        releaseClaim(o.dir, r.job->index, r.claim);
    }
    progress.end();
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);
    if (stopRequested) return -1;
    return failed;
}

}  // namespace gorvik::tournament
