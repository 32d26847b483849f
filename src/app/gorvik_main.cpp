// The arena program: the window, or with --headless a match in the terminal.
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QCoreApplication>

#include "app/headless.h"
#include "sound/device/system_midi_out.h"
#include "tournament/league.h"
#include "ui/startup.h"

namespace {

int headless(std::vector<std::string> args, char** argv) {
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

int window(const std::vector<std::string>& args, char** argv) {
    gorvik::WindowOptions options;
    std::string error;
    if (!args.empty() && args[0] == "--version") {
        std::cout << "gorvik " << gorvik::gorvikVersion() << "\n";
        return 0;
    }
    if (!gorvik::parseWindowOptions(args, options, error)) {
        std::cerr << "gorvik: " << error << " (see --help)\n";
        return 2;
    }
    if (options.help) {
        std::cout << gorvik::windowUsage();
        return 0;
    }
    if (!gorvik::robotFilesExist(options, std::cerr)) return 2;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::cerr << "gorvik: no display to open the window on; gorvik --headless plays matches without one\n";
        return 2;
    }
    QCoreApplication::setApplicationName("gorvik");
    int qargc = 1;
    QApplication app(qargc, argv);
    // Nothing is opened until "Enable sound" is checked.
    const std::unique_ptr<gorvik::MidiOut> sound = gorvik::makeSystemMidiOut();
    return gorvik::runWindow(options, sound.get());
}

}  // namespace

int main(int argc, char** argv) {
    // Leagues run without a window, each match a headless process of its own.
    if (argc > 1 && std::strcmp(argv[1], "tournament") == 0) return gorvik::tournament::tournamentMain(argc - 1, argv + 1);
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "--headless") {
        args.erase(args.begin());
        return headless(std::move(args), argv);
    }
    return window(args, argv);
}
