// gorview_shots OUT.png RECORDING [CHARTS.png]: the README's picture of
// gorview on a real X server (tools/screenshots.sh runs it under Xvfb): the
// window at the size it opens with, a little into the recording's second
// half, playing; and its charts window there, when asked for.
#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <cstdio>

#include "viewer/chart_view.h"
#include "viewer/form1.h"

using namespace gorvik::view;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: gorview_shots OUT.png RECORDING [CHARTS.png]\n");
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
        auto save = [&status](QWidget& w, const char* path) {
            const QRect r = w.frameGeometry();
            const QPixmap shot = w.screen()->grabWindow(0, r.x(), r.y(), r.width(), r.height());
            if (!shot.save(path)) {
                std::fprintf(stderr, "cannot save %s\n", path);
                status = 1;
            } else {
                std::printf("saved %s\n", path);
            }
        };
        save(form, argv[1]);
        if (argc < 4) {
            app.quit();
            return;
        }
        if (!form.chartsButton()->isVisible()) {
            std::fprintf(stderr, "gorview_shots: no charts beside %s\n", argv[2]);
            status = 1;
            app.quit();
            return;
        }
        form.player().pause();
        form.chartsButton()->click();
        form.chartsPanel()->resize(640, 620);
        form.chartsPanel()->move(form.frameGeometry().topRight() + QPoint(10, 0));
        QTimer::singleShot(800, [&] {
            save(*form.chartsPanel(), argv[3]);
            app.quit();
        });
    });
    app.exec();
    return status;
}
