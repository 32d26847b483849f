// gorview_shots OUT.png RECORDING: the README's picture of gorview on a real
// X server (tools/screenshots.sh runs it under Xvfb): the window at the size
// it opens with, a little into the recording's second half, playing.
#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <cstdio>

#include "viewer/form1.h"

using namespace gorvik::view;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: gorview_shots OUT.png RECORDING\n");
        return 2;
    }
    Form1 form;
    form.setRecording(argv[2]);
    if (form.player().frameCount() == 0) {
        std::fprintf(stderr, "gorview_shots: no frames in %s\n", argv[2]);
        return 1;
    }
    form.move(0, 0);
    form.show();
    form.player().seek(form.player().frameCount() * 3 / 5);
    form.player().resume();
    int status = 0;
    QTimer::singleShot(1500, [&] {
        const QRect r = form.frameGeometry();
        const QPixmap shot = form.screen()->grabWindow(0, r.x(), r.y(), r.width(), r.height());
        if (!shot.save(argv[1])) {
            std::fprintf(stderr, "cannot save %s\n", argv[1]);
            status = 1;
        } else {
            std::printf("saved %s\n", argv[1]);
        }
        app.quit();
    });
    app.exec();
    return status;
}
