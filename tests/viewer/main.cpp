#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);  // the window tests and the JScript robots need one
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
