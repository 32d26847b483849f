// The window with its audience server and remote command channel: real
// sockets (TCP on 127.0.0.1 with a free port, the local channel of the
// program's folder), a match started from the window, commands acting on the
// window, "Block telnet cmds", and the remote EXIT.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpSocket>
#include <QTest>

#include <filesystem>
#include <fstream>

#include "remote/link_protocol.h"
#include "support/link_client.h"
#include "ui/results_window.h"
#include "ui/settings_dialog.h"
#include "window_fixture.h"
#include "support/slurp.h"

using namespace gorvik;
using namespace gorvik::test;
namespace fs = std::filesystem;

namespace {

constexpr int timeoutMs = 20000;

using gorvik::test::slurp;

struct TcpClient {
    QTcpSocket s;
    QByteArray got;
    void send(const QByteArray& data) {
        s.write(data);
        s.flush();
    }
    bool receiveUntil(const QByteArray& text) {
        return QTest::qWaitFor(
            [&] {
                got += s.readAll();
                return got.contains(text);
            },
            timeoutMs);
    }
};

struct RemoteWindowTest : WindowTest {
    // A match that the test never ends stops after many turns, and the test
    // then fails on what it expected of the remote command.
    void twoRobots() {
        WindowTest::twoRobots();
        watch([this] {
            if (w.turnCounter <= 20000 || w.gamesLeft <= 0) return false;
            ADD_FAILURE() << "the match was not ended by the remote command";
            form->endMatchButton()->click();
            return true;
        });
    }

    quint16 listen() {
        EXPECT_TRUE(form->startListener(0, QHostAddress::LocalHost)) << form->remote().audience.errorString();
        return form->remote().audience.port();
    }
    std::unique_ptr<TcpClient> connectClient(quint16 port) {
        const int before = form->remote().audience.acceptedCount();
        auto c = std::make_unique<TcpClient>();
        c->s.connectToHost(QHostAddress::LocalHost, port);
        EXPECT_TRUE(QTest::qWaitFor([&] { return form->remote().audience.acceptedCount() > before; }, timeoutMs));
        return c;
    }
    std::string channelPath() {
        std::string path, error;
        EXPECT_TRUE(linkSocketPath(w.folder, false, path, error)) << error;
        return path;
    }
    std::string log() const { return slurp(dir.file("gorvik.log")); }
    // The settings dialog opened by "config", its switches set, then "Done".
    void configure(bool blockTelnet, bool broadcastLog) {
        soon([&] {
            auto* d = openModal<SettingsDialog>();
            ASSERT_NE(d, nullptr);
            d->blockTelnet()->setChecked(blockTelnet);
            d->broadcastLog()->setChecked(broadcastLog);
            d->findChild<QPushButton*>("Command1")->click();
        });
        form->configButton()->click();
        ASSERT_EQ(w.blockTelnet, blockTelnet);
        ASSERT_EQ(w.broadcastLog, broadcastLog);
    }
};

}  // namespace

TEST_F(RemoteWindowTest, AudienceFollowsAMatchFromTheWindowChatsAndEndsIt) {
    twoRobots();
    w.gameCount = 1;
    w.logMatch = true;
    configure(false, true);
    const quint16 port = listen();
    auto ann = connectClient(port);
    auto quiet = connectClient(port);  // a second client only reads
    ann->send("CHAT Ann\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->remote().audience.clientName(0) == "Ann"; }, timeoutMs));
    bool chatSent = false, endSent = false;
    watch([&] {
        if (w.turnCounter < 3) return false;
        ann->send("hello\r\n");
        chatSent = true;
        return true;
    });
    // Once the chat line is in the log, the audience ends the match.
    watch([&] {
        if (!chatSent || log().find("Ann: hello\r\n") == std::string::npos) return false;
        ann->send("ENDMATCH\r\n");
        endSent = true;
        return true;
    });
    form->startButton()->click();
    EXPECT_TRUE(endSent);
    EXPECT_FALSE(w.matchActive);
    EXPECT_TRUE(fs::exists(dir.file("results.txt")));
    // Both clients have the chat line and the end of the match, every line
    // ended by CR LF.
    for (TcpClient* c : {ann.get(), quiet.get()}) {
        ASSERT_TRUE(c->receiveUntil("vanished.\r\n")) << c->got.toStdString();
        EXPECT_TRUE(c->got.contains("Ann: hello\r\n"));
        for (qsizetype i = 0; i < c->got.size(); ++i) {
            if (c->got[i] == '\n') {
                ASSERT_TRUE(i > 0 && c->got[i - 1] == '\r') << "bare LF at " << i;
            }
        }
        EXPECT_TRUE(c->got.endsWith("\r\n"));
    }
    EXPECT_NE(log().find("Ann: hello\r\n"), std::string::npos);
    // The results went into the link; RBLink shows the same text.
    const std::string results = form->remote().link.text();
    EXPECT_TRUE(results.rfind("Alpha.0 -> ", 0) == 0 || results.rfind("Beta.1 -> ", 0) == 0) << results;
    EXPECT_EQ(form->commandLink()->text().toStdString(), results);
}

TEST_F(RemoteWindowTest, BlockTelnetStopsAudienceLinesFromActing) {
    w.logMatch = true;
    const quint16 port = listen();
    auto ann = connectClient(port);
    ann->send("CHAT Ann\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->remote().audience.clientName(0) == "Ann"; }, timeoutMs));
    w.gameCount = 10;

    configure(true, false);
    ann->send("GAMECOUNT 3\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return log().find("Ann: GAMECOUNT 3\r\n") != std::string::npos; }, timeoutMs));
    EXPECT_EQ(w.gameCount, 10);
    EXPECT_EQ(form->commandLink()->text(), "Ann");  // the naming line, before the block
    // With the log not broadcast, the client heard nothing of its own line.
    ann->got += ann->s.readAll();
    EXPECT_TRUE(ann->got.isEmpty()) << ann->got.toStdString();

    configure(false, true);
    ann->send("GAMECOUNT 4\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.gameCount == 4; }, timeoutMs));
    EXPECT_EQ(form->commandLink()->text(), "GAMECOUNT 4");
    EXPECT_TRUE(ann->receiveUntil("Ann: GAMECOUNT 4\r\n"));
}

TEST_F(RemoteWindowTest, CommandsThroughTheLocalChannelActOnTheWindow) {
    ASSERT_TRUE(form->startChannel());
    LinkClient c;
    ASSERT_TRUE(c.open(channelPath()));
    {
        std::ofstream(dir.file("a.vbr")) << "Sub core\nEnd Sub\n";
    }
    struct Case {
        const char* poke;
        std::function<bool()> check;
    };
    const std::vector<Case> cases = {
        {"GAMECOUNT 7", [&] { return w.gameCount == 7; }},
        {"GAMECOUNT5", [&] { return w.gameCount == 5; }},
        {"ARENA 640", [&] {
             return w.arenaWidth == 640 && w.arenaHeight == 640 && form->surface().extentWidth() == 640 &&
                    form->surface().extentHeight() == 640;
         }},
        {"arena 50", [&] { return form->surface().extentWidth() == 100 && form->surface().extentHeight() == 100; }},
        {"SETTEAM 2", [&] { return w.robotCount == 0; }},
        {"ADDROBOT a.vbr", [&] { return w.robotCount == 1 && w.teamOf[0] == 2 && w.robots[0]; }},
        {"addrobot a.vbr", [&] { return w.robotCount == 2 && w.teamOf[1] == 2; }},
        {"MINIMIZE", [&] { return w.animDelay == -1 && (form->windowState() & Qt::WindowMinimized); }},
    };
    form->show();
    for (const Case& k : cases) {
        EXPECT_EQ(c.ask(QByteArray("POKE ") + k.poke), "OK") << k.poke;
        EXPECT_TRUE(QTest::qWaitFor(k.check, timeoutMs)) << k.poke;
        // RBLink mirrors the link; typing into it runs nothing.
        EXPECT_EQ(form->commandLink()->text(), QString::fromLatin1(k.poke)) << k.poke;
        EXPECT_EQ(c.ask("READ"), QByteArray("TEXT ") + k.poke) << k.poke;
    }
    const int32_t games = w.gameCount;
    form->commandLink()->setText("GAMECOUNT 99");
    EXPECT_EQ(w.gameCount, games);
    EXPECT_EQ(form->remote().link.text(), "MINIMIZE");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(RemoteWindowTest, EndMatchThroughTheChannelEndsARunningMatchAndTheResultsComeBack) {
    twoRobots();
    w.gameCount = 3;
    ASSERT_TRUE(form->startChannel());
    LinkClient poker, watcher;
    ASSERT_TRUE(poker.open(channelPath()));
    ASSERT_TRUE(watcher.open(channelPath()));
    EXPECT_EQ(watcher.ask("ADVISE"), "OK");
    watch([&] {
        if (w.gamesLeft != 3 || w.turnCounter < 5) return false;
        poker.post("POKE ENDMATCH");
        return true;
    });
    form->startButton()->click();
    EXPECT_FALSE(w.matchActive);
    EXPECT_LE(w.gamesLeft, 0);
    const std::string results = slurp(dir.file("results.txt"));
    EXPECT_NE(results.find("Alpha.0 -> "), std::string::npos);
    // The results text is in the link, in RBLink and with the watcher.
    const std::string text = form->remote().link.text();
    EXPECT_NE(text.find(" -> "), std::string::npos) << text;
    EXPECT_EQ(form->commandLink()->text().toStdString(), text);
    EXPECT_EQ(poker.line(), "OK");
    EXPECT_EQ(watcher.line(), "TEXT ENDMATCH");
    EXPECT_EQ(watcher.line(), QByteArray("TEXT ") + QByteArray::fromStdString(escapeLinkText(text)));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(RemoteWindowTest, ExitEndsTheProgramMidMatchWithoutSavingOrClosingTheSound) {
    twoRobots();
    w.gameCount = 3;
    w.arenaWidth = w.arenaHeight = 1234;
    form->soundBox()->click();
    ASSERT_TRUE(midi.midiOpen());
    form->show();
    watch([&] {
        if (w.turnCounter < 5) return false;
        form->remote().link.setText("Exit now");
        return true;
    });
    QTimer::singleShot(0, form->startButton(), &QPushButton::click);
    QTimer guard;  // a program that never ends fails here instead of hanging
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(timeoutMs);
    bool unwoundFirst = false;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &guard, [&] { unwoundFirst = !w.matchActive; });
    const int status = QApplication::exec();
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(w.quit);
    EXPECT_FALSE(w.matchActive);
    EXPECT_EQ(w.gamesLeft, 3);  // no further game was played
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(fs::exists(dir.file("gorvik.ini")));
    EXPECT_EQ(midiOut.closes, 0);
    // Closing the window afterwards still skips its steps.
    form->close();
    EXPECT_FALSE(fs::exists(dir.file("gorvik.ini")));
    EXPECT_EQ(midiOut.closes, 0);
    EXPECT_TRUE(unwoundFirst);
}
