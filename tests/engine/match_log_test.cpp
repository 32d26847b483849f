// The match log's three outlets: recording text, "gorvik.log", audience.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/match.h"
#include "engine/match_log.h"
#include "support/arena.h"

using namespace gorvik;
using namespace gorvik::test;

namespace {
struct Log : ::testing::Test {
    Arena a;
    TempFolder dir;
    void SetUp() override { a.w.folder = dir.str(); }
    std::string logFile() { return readWholeFile(dir.file("gorvik.log")); }
};
}  // namespace

TEST_F(Log, AllSwitchesOffChangesNothing) {
    ASSERT_TRUE(startLogFile(a.w));
    a.w.socketInUse[3] = true;
    writeLog(a.w, "hello");
    EXPECT_EQ(logFile(), "Match log\r\n");
    EXPECT_TRUE(a.w.recText.empty());
    EXPECT_TRUE(a.platform.sent.empty());
    EXPECT_EQ(a.platform.yields, 0);
}

TEST_F(Log, FileGetsEachTextAsCrLfLines) {
    a.w.logMatch = true;
    startLogFile(a.w);
    writeLog(a.w, "one");
    writeLog(a.w, "Results thus far:\r\nA -> 1\r\n");
    EXPECT_EQ(logFile(), "Match log\r\none\r\nResults thus far:\r\nA -> 1\r\n\r\n");
}

TEST_F(Log, RecordingTextCollectsWhileEitherSwitchIsOn) {
    for (auto [record, broadcast] : {std::pair{true, false}, std::pair{false, true}}) {
        a.w.recText.clear();
        a.w.recordMatch = record;
        a.w.broadcastRecording = broadcast;
        writeLog(a.w, "abc");
        EXPECT_EQ(a.w.recText, "abc\r\n");
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("gorvik.log")));
}

TEST_F(Log, AudienceGetsALineAndAYieldPerOpenConnection) {
    a.w.broadcastLog = true;
    a.w.socketInUse[0] = a.w.socketInUse[5] = a.w.socketInUse[100] = true;
    std::vector<int> yieldsAtSend;
    writeLog(a.w, "x");
    EXPECT_EQ(a.platform.sent, (std::vector<std::pair<int, std::string>>{{0, "x\r\n"}, {5, "x\r\n"}, {100, "x\r\n"}}));
    EXPECT_EQ(a.platform.yields, 3);
}

TEST_F(Log, ConnectionClosedDuringTheLoopIsSkipped) {
    a.w.broadcastLog = true;
    a.w.socketInUse[1] = a.w.socketInUse[2] = true;
    a.platform.onYield = [&] { a.w.socketInUse[2] = false; };
    writeLog(a.w, "x");
    EXPECT_EQ(a.platform.sent.size(), 1u);
    EXPECT_EQ(a.platform.yields, 1);
}

TEST_F(Log, UnwritableLogFileStillReachesTheAudience) {
    a.w.folder = dir.file("missing/deeper");
    a.w.logMatch = true;
    a.w.broadcastLog = true;
    a.w.recordMatch = true;
    a.w.socketInUse[7] = true;
    writeLog(a.w, "still here");
    EXPECT_EQ(a.platform.sent.size(), 1u);
    EXPECT_EQ(a.w.recText, "still here\r\n");
    EXPECT_TRUE(a.platform.boxes.empty());
}
