// QJSEngine refuses to start without a QCoreApplication, so this test program
// brings its own main. It takes precedence over gtest_main's.
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
