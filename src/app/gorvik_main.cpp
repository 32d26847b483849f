// gorvik: with --headless a match in the terminal; otherwise the arena
// window, which lives in a program of its own (gorvik-window) so that a
// headless run loads nothing of the window, the GUI or sound.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "app/headless.h"
#include "jail/jail.h"
#include "app/window_options.h"
#include "tournament/league.h"

namespace fs = std::filesystem;

namespace {

int headless(const std::vector<std::string>& args, char** argv) {
    gorvik::HeadlessOptions options;
    if (const int status = gorvik::readHeadlessCommandLine(args, options, std::cout, std::cerr); status >= 0)
        return status;
    // Before any thread starts: the jail holds the thread that enters it and
    // those it starts.
    if (options.jail) {
        if (const std::string why = gorvik::jail::enter(gorvik::jailPaths(options)); !why.empty()) {
            std::cerr << "gorvik: " << why << "\n";
            return 2;
        }
    }
    QCoreApplication::setApplicationName("gorvik");
    int qargc = 1;
    QCoreApplication app(qargc, argv);
    return gorvik::runHeadless(options, std::cout, std::cerr, isatty(STDERR_FILENO) != 0);
}

// The window program: beside this one (the build tree, a plain install) or in
// ../libexec/gorvik (a packaged install). Found from where this program is,
// never from a path compiled in.
std::string windowProgram() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    const fs::path dir = self.parent_path();
    for (const fs::path& p : {dir / "gorvik-window", dir.parent_path() / "libexec" / "gorvik" / "gorvik-window"})
        if (::access(p.c_str(), X_OK) == 0) return p.string();
    return {};
}

int window(const std::vector<std::string>& args, char** argv) {
    // Answered here, without starting the window program: help, version and
    // a bad command line.
    gorvik::WindowOptions options;
    if (const int status = gorvik::readWindowCommandLine(args, options, std::cout, std::cerr); status >= 0)
        return status;
    const std::string program = windowProgram();
    if (program.empty()) {
        std::cerr << "gorvik: the window program gorvik-window is not installed beside gorvik; "
                     "gorvik --headless plays matches without it\n";
        return 2;
    }
    std::cout.flush();
    argv[0] = const_cast<char*>(program.c_str());
    ::execv(program.c_str(), argv);
    std::cerr << "gorvik: cannot start " << program << ": " << std::strerror(errno) << "\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Leagues run without a window, each match a headless process of its own.
    if (argc > 1 && std::strcmp(argv[1], "tournament") == 0) return gorvik::tournament::tournamentMain(argc - 1, argv + 1);
    std::vector<std::string> args(argv + 1, argv + argc);
    // --headless chooses the runner wherever it stands among the options.
    for (size_t i = 0; i < args.size() && args[i] != "--"; ++i)
        if (args[i] == "--headless") {
            args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
            return headless(args, argv);
        }
    return window(args, argv);
}
