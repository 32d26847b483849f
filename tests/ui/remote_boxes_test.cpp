// A remote command never opens a window that waits on the operator: what it
// has to say goes to the status line (and the terminal), and the peer that
// sent it may leave at any moment.
#include <gtest/gtest.h>

#include <QTcpSocket>
#include <QTest>

#include "remote/link_protocol.h"
#include "support/link_client.h"
#include "window_fixture.h"

using namespace gorvik;
using namespace gorvik::test;

namespace {

constexpr int timeoutMs = 20000;

struct RemoteBoxTest : WindowTest {
    std::string channelPath() {
        std::string path, error;
        EXPECT_TRUE(linkSocketPath(w.folder, false, path, error)) << error;
        return path;
    }
};

}  // namespace

TEST_F(RemoteBoxTest, RefusedCommandsAreReportedOnTheStatusLine) {
    ASSERT_TRUE(form->startChannel());
    const struct {
        const char* poke;
        const char* status;
    } cases[] = {
        {"ENDMATCH", "No match is running"},
        {"ADDROBOT /proc/self/pagemap", "Load robots: /proc/self/pagemap is not a robot program file; it was not added."},
    };
    for (const auto& k : cases) {
        LinkClient c;
        ASSERT_TRUE(c.open(channelPath()));
        EXPECT_EQ(c.ask(QByteArray("POKE ") + k.poke), "OK") << k.poke;
        // The client hangs up at once, as a box would have let it.
        c.s.abort();
        EXPECT_TRUE(QTest::qWaitFor([&] { return status() == k.status; }, timeoutMs)) << status();
    }
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(w.robotCount, 0);
    // The operator's own button still asks in a box.
    form->endMatchClicked();
    EXPECT_EQ(boxes, (std::vector<Box>{{"No match is running", ""}}));
}

TEST_F(RemoteBoxTest, AnAudienceCommandReportsOnTheStatusLineToo) {
    ASSERT_TRUE(form->startListener(0, QHostAddress::LocalHost));
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, form->remote().audience.port());
    ASSERT_TRUE(s.waitForConnected(timeoutMs));
    s.write("ENDMATCH\r\n");
    s.flush();
    EXPECT_TRUE(QTest::qWaitFor([&] { return status() == "No match is running"; }, timeoutMs)) << status();
    EXPECT_TRUE(boxes.empty());
}
