// gorview: plays back match recordings in a window, describes them, or turns
// them into pictures.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include <QApplication>

#include "app_icon.h"
#include <QMessageBox>

#include "dialogs/cmdlg.h"
#include "viewer/form1.h"
#include "viewer/gorview_cli.h"

using namespace gorvik;
using namespace gorvik::view;

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    ViewerOptions o;
    if (const int status = readViewerCommandLine(args, o, std::cout, std::cerr); status >= 0) return status;
    std::string error;
    switch (o.mode) {
    case ViewerOptions::Mode::help:
    case ViewerOptions::Mode::version:
        return 0;  // answered above
    case ViewerOptions::Mode::info:
        return runInfo(o, std::cout, std::cerr);
    case ViewerOptions::Mode::exportPictures:
        return runExport(o, std::cerr, isatty(STDERR_FILENO) != 0);
    case ViewerOptions::Mode::exportHtml:
        return runExportHtml(o, std::cerr);
    case ViewerOptions::Mode::window:
        break;
    }
    // A file named on the command line is checked before any window opens.
    if (!o.file.empty() && !checkRecording(o.file, error)) {
        std::cerr << "gorview: " << error << "\n";
        return 2;
    }

    QApplication::setApplicationName("gorview");
    QApplication app(argc, argv);
    gorvik::useAppIcon("gorview");
    Form1 form;
    std::string recordingName = o.file;
    if (recordingName.empty()) {
        Cmdlg cmdlg;
        recordingName = chooseRecording(cmdlg, &form);
        if (recordingName.empty()) return 0;  // cancelled: nothing to play
        if (!checkRecording(recordingName, error)) {
            QMessageBox::warning(nullptr, "Robot match viewer", QString::fromStdString(error));
            std::cerr << "gorview: " << error << "\n";
            return 2;
        }
    }
    form.setRecording(recordingName);  // the console and drawing files beside it too
    form.show();
    if (o.play) form.player().play();
    return app.exec();
}
