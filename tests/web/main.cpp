#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // local sockets and the event queue
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
