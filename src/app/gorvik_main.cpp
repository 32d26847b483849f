// The arena program. For now it runs matches headless; the window comes with
// the user-interface work.
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "app/headless.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] != "--headless") {
        if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
            std::cout << gorvik::headlessUsage();
            return 0;
        }
        if (!args.empty() && args[0] == "--version") {
            std::cout << "gorvik " << gorvik::gorvikVersion() << "\n";
            return 0;
        }
        std::cerr << "gorvik: the arena window is not available in this build; use --headless\n\n"
                  << gorvik::headlessUsage();
        return 2;
    }
    args.erase(args.begin());
    gorvik::HeadlessOptions options;
    std::string error;
    if (!gorvik::parseHeadlessOptions(args, options, error)) {
        std::cerr << "gorvik: " << error << " (see --help)\n";
        return 2;
    }
    if (options.version) {
        std::cout << "gorvik " << gorvik::gorvikVersion() << "\n";
        return 0;
    }
    if (options.help) {
        std::cout << gorvik::headlessUsage();
        return 0;
    }
    QCoreApplication::setApplicationName("gorvik");
    int qargc = 1;
    QCoreApplication app(qargc, argv);
    return gorvik::runHeadless(options, std::cout, std::cerr, isatty(STDERR_FILENO) != 0);
}
