// gorvik-window: the arena window. Started by gorvik, which has checked the
// command line already; checked again here for whoever starts it directly.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>

#include "app_icon.h"

#include "app/window_options.h"
#include "sound/device/system_midi_out.h"
#include "ui/startup.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    gorvik::WindowOptions options;
    if (const int status = gorvik::readWindowCommandLine(args, options, std::cout, std::cerr); status >= 0)
        return status;
    if (!gorvik::robotFilesExist(options, std::cerr)) return 2;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::cerr << "gorvik: no display to open the window on; gorvik --headless plays matches without one\n";
        return 2;
    }
    QCoreApplication::setApplicationName("gorvik");
    int qargc = 1;
    QApplication app(qargc, argv);
    gorvik::useAppIcon("gorvik");
    // Nothing is opened until "Enable sound" is checked.
    const std::unique_ptr<gorvik::MidiOut> sound = gorvik::makeSystemMidiOut();
    return gorvik::runWindow(options, sound.get());
}
