// QJSEngine refuses to start without a QCoreApplication, so this test program
// brings its own main. It takes precedence over gtest_main's.
#include <QCoreApplication>

#include <gtest/gtest.h>

// A JScript engine that ran the stack out is abandoned for good and never
// freed (it must not run again, not even its destructor): what it allocated
// is referenced only from its own heap, which the leak checker cannot see.
// Its strings (made from its compiled code, whose frames the checker cannot
// unwind) are in the same case.
extern "C" const char* __lsan_default_suppressions() { return "leak:libQt6Qml.so\nleak:QArrayData::allocate\n"; }

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
