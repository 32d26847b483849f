// The arena program itself, as a hostile audience client and a local
// program reach it: every line below once ended the program or froze the
// window. It must answer on its status line and standard error, and go on.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Every wait on the child process or the helper uses this limit, in milliseconds.
constexpr int timeoutMs = 60000;

// Paths are taken relative to the folder of the running test binary, found through /proc/self/exe.
fs::path built(const char* where) { return fs::read_symlink("/proc/self/exe").parent_path() / where; }

quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A short folder of its own: a local socket's path has room for 107 bytes.
struct ShortFolder {
    std::string path;
    ShortFolder() {
        char name[] = "/tmp/gvXXXXXX";
        path = ::mkdtemp(name);
    }
    ~ShortFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string str() const { return path; }
};

// Arena runs the program as a child with its own runtime folder and the offscreen Qt platform, so
// no display is needed. Standard error builds up in err.
struct Arena {
    gorvik::test::TempFolder folder;
    ShortFolder runtime;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QProcess gorvik;
    QByteArray err;
    std::string linkErr;  // what gorvik-link said last

    Arena() {
        // An instance of its own: its own place to meet other instances.
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.str()));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        gorvik.setProcessEnvironment(env);
    }
    ~Arena() {
        // A child still running when the test ends is killed and waited for.
        if (gorvik.state() != QProcess::NotRunning) {
            gorvik.kill();
            gorvik.waitForFinished();
        }
    }
    // Standard error is polled until text appears or the child exits. It returns true only if the
    // text was seen, and because err keeps everything read so far, older output still counts.
    bool said(const QByteArray& text) {
        return QTest::qWaitFor(
            [&] {
                err += gorvik.readAllStandardError();
                return err.contains(text) || gorvik.state() == QProcess::NotRunning;
            },
            timeoutMs) &&
               err.contains(text);
    }
    // The helper is given the same environment, so it meets this instance through the same runtime
    // folder. It returns -1 if the helper does not finish in time, and otherwise its exit code,
    // keeping its standard error in linkErr.
    int link(const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QString::fromStdString(built("src/remote/gorvik-link").string()),
                QStringList{"--folder", QString::fromStdString(folder.str())} + args);
        if (!p.waitForFinished(timeoutMs)) return -1;
        linkErr = p.readAllStandardError().toStdString();
        return p.exitCode();
    }
};

}  // namespace

// The folder gets a sparse file and a symlink to /proc/self/pagemap. A TCP client sends ADDROBOT
// for each of them and for /proc/self/mem, and every answer must appear on standard error while
// the program goes on running.
TEST(HostilePeer, TheWindowRefusesWhatCannotBeReadAndNeverWaitsOnABox) {
    if (!fs::exists(built("src/app/gorvik"))) GTEST_SKIP() << "gorvik is not built";
    Arena a;
    const std::string sparse = a.folder.file("huge.vbr");
    std::ofstream(sparse).close();
    // 3 << 30 is 3221225472 bytes, which is well past the 1024 KB limit in the expected answer.
    // resize_file makes the file that big without writing any data.
    fs::resize_file(sparse, std::uintmax_t(3) << 30);
    fs::create_symlink("/proc/self/pagemap", a.folder.file("map.vbr"));
    const quint16 port = freePort();
    a.gorvik.start(QString::fromStdString(built("src/app/gorvik").string()),
                   {"--folder", QString::fromStdString(a.folder.str()), "--port", QString::number(port)});
    ASSERT_TRUE(a.gorvik.waitForStarted(timeoutMs));

    QTcpSocket client;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (client.state() == QAbstractSocket::ConnectedState) return true;
            // A failed attempt leaves the socket in an unusable state, so abort resets it before
            // each new connect.
            client.abort();
            client.connectToHost(QHostAddress::LocalHost, port);
            return client.waitForConnected(200);
        },
        timeoutMs));
    const struct {
        std::string line, answer;
    } lines[] = {
        {"ADDROBOT /proc/self/pagemap", "/proc/self/pagemap is not a robot program file; it was not added."},
        {"ADDROBOT /proc/self/mem", "/proc/self/mem is not a robot program file; it was not added."},
        {"ADDROBOT map.vbr", "map.vbr is not a robot program file; it was not added."},
        {"ADDROBOT " + sparse, sparse + " is bigger than 1024 KB; it was not added."},
        {"ENDMATCH", "No match is running"},
    };
    for (const auto& l : lines) {
        client.write(QByteArray::fromStdString(l.line + "\r\n"));
        client.flush();
        EXPECT_TRUE(a.said(QByteArray::fromStdString(l.answer))) << l.line << "\n" << a.err.toStdString();
    }
    // The same through the local channel, from a client that leaves at once.
    a.err.clear();
    EXPECT_EQ(a.link({"poke", "ADDROBOT /proc/self/mem"}), 0) << a.linkErr;
    EXPECT_TRUE(a.said("/proc/self/mem is not a robot program file; it was not added.\n")) << a.err.toStdString();
    EXPECT_EQ(a.link({"poke", "ENDMATCH"}), 0);
    EXPECT_TRUE(a.said("No match is running\n")) << a.err.toStdString();
    ASSERT_EQ(a.gorvik.state(), QProcess::Running) << a.err.toStdString();
    // EXIT through the helper must end the program normally with code 0.
    EXPECT_EQ(a.link({"poke", "EXIT"}), 0);
    ASSERT_TRUE(a.gorvik.waitForFinished(timeoutMs));
    EXPECT_EQ(a.gorvik.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(a.gorvik.exitCode(), 0);
}
