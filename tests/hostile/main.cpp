#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // the headless game's timers and files need one
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
