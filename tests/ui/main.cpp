#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    // Widget tests never need a screen (test discovery runs this too). The
    // screen they get is a common desktop's, 1920 x 1080, with window frames
    // as a window manager draws them.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen")
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" GORVIK_SOURCE_DIR "/tests/ui/fixtures/screen-1920x1080.json");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
