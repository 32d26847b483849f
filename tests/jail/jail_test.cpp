// The jail, probed from inside: a child process enters it exactly as a
// jailed match does, then tries what a match must not do (and what it must
// still be able to do) and reports each outcome to the test.
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "jail/jail.h"

namespace gorvik::jail {
namespace {

namespace fs = std::filesystem;

struct Folder {
    fs::path path;
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "gorvik-jail-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

bool canOpen(const fs::path& p, int flags) {
    const int fd = ::open(p.c_str(), flags | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// Runs `probe` in a child inside the jail; the child's answers, one
// "name=0|1" line each, come back as a table.
std::map<std::string, bool> probeInJail(const Paths& paths, const std::function<std::map<std::string, bool>()>& probe,
                                        std::string& error) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::string out;
        const std::string why = enter(paths);
        if (!why.empty()) out = "error=" + why + "\n";
        else
            for (const auto& [name, ok] : probe()) out += name + "=" + (ok ? "1" : "0") + "\n";
        (void)!::write(fds[1], out.data(), out.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::map<std::string, bool> answers;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        const size_t eq = line.find('=');
        if (line.rfind("error=", 0) == 0) error = line.substr(6);
        else if (eq != std::string::npos) answers[line.substr(0, eq)] = line.substr(eq + 1) == "1";
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return answers;
}

TEST(Jail, AMatchInsideReachesOnlyWhatItMay) {
    if (landlockVersion() < 1) GTEST_SKIP() << "this kernel has no landlock";
    Folder root;
    const fs::path scratch = root.path / "scratch", home = root.path / "home", robots = root.path / "robots";
    fs::create_directories(scratch);
    fs::create_directories(home);
    fs::create_directories(robots);
    std::ofstream(home / "secret.txt") << "private";
    std::ofstream(robots / "mine.vbr") << "Sub Core\nEnd Sub\n";
    std::ofstream(robots / "other.vbr") << "Sub Core\nEnd Sub\n";
    std::ofstream(root.path / "planted.txt") << "old";

    // A server on this machine the match must not reach.
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(server, 1), 0);
    socklen_t len = sizeof addr;
    ::getsockname(server, reinterpret_cast<sockaddr*>(&addr), &len);

    const Paths paths{{(robots / "mine.vbr").string()}, {scratch.string()}};
    std::string error;
    const auto answers = probeInJail(paths, [&] {
        std::map<std::string, bool> a;
        a["read its robot"] = canOpen(robots / "mine.vbr", O_RDONLY);
        a["read another robot"] = canOpen(robots / "other.vbr", O_RDONLY);
        a["read the home"] = canOpen(home / "secret.txt", O_RDONLY);
        a["list the home"] = canOpen(home, O_RDONLY | O_DIRECTORY);
        a["write its folder"] = canOpen(scratch / "out.rec", O_WRONLY | O_CREAT | O_TRUNC);
        a["rename in its folder"] = ::rename((scratch / "out.rec").c_str(), (scratch / "final.rec").c_str()) == 0;
        a["write outside"] = canOpen(root.path / "new.txt", O_WRONLY | O_CREAT);
        a["overwrite outside"] = canOpen(root.path / "planted.txt", O_WRONLY | O_TRUNC);
        a["write its robot"] = canOpen(robots / "mine.vbr", O_WRONLY);
        a["read the system"] = canOpen("/etc/passwd", O_RDONLY) || canOpen("/usr/lib", O_RDONLY | O_DIRECTORY);
        a["write /dev/null"] = canOpen("/dev/null", O_WRONLY);
        a["open a TCP socket"] = ::socket(AF_INET, SOCK_STREAM, 0) >= 0;
        a["open a UDP socket"] = ::socket(AF_INET6, SOCK_DGRAM, 0) >= 0;
        a["open a local socket"] = ::socket(AF_UNIX, SOCK_STREAM, 0) >= 0;
        int pair[2];
        a["open a socket pair"] = ::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) == 0;
        const pid_t child = ::fork();
        if (child == 0) ::_exit(0);
        if (child > 0) ::waitpid(child, nullptr, 0);
        a["start a process"] = child >= 0;
        char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
        a["start a program"] = ::execv("/bin/true", argv) == 0;  // returns only when refused
        bool ran = false;
        std::thread([&ran] { ran = true; }).join();
        a["start a thread"] = ran;
        return a;
    }, error);
    ::close(server);
    ASSERT_EQ(error, "");
    const std::map<std::string, bool> expected = {
        {"read its robot", true},      {"read another robot", false}, {"read the home", false},
        {"list the home", false},      {"write its folder", true},    {"rename in its folder", true},
        {"write outside", false},      {"overwrite outside", false},  {"write its robot", false},
        {"read the system", true},     {"write /dev/null", true},     {"open a TCP socket", false},
        {"open a UDP socket", false},  {"open a local socket", false}, {"open a socket pair", false},
        {"start a process", relaxedForSanitizers}, {"start a program", false}, {"start a thread", true},
    };
    EXPECT_EQ(answers, expected);
    // Nothing outside changed.
    EXPECT_FALSE(fs::exists(root.path / "new.txt"));
    EXPECT_EQ(fs::file_size(root.path / "planted.txt"), 3u);
    EXPECT_TRUE(fs::exists(scratch / "final.rec"));
}

TEST(Jail, APathThatIsNotThereIsRefusedBeforeAnythingRuns) {
    if (landlockVersion() < 1) GTEST_SKIP() << "this kernel has no landlock";
    std::string error;
    const auto answers = probeInJail({{"/no/such/robot.vbr"}, {}}, [] { return std::map<std::string, bool>{{"ran", true}}; },
                                     error);
    EXPECT_NE(error.find("/no/such/robot.vbr"), std::string::npos) << error;
    EXPECT_TRUE(answers.empty());
}

}  // namespace
}  // namespace gorvik::jail
