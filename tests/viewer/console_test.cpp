// Gorview's console panel: the lines a match wrote beside its recording,
// read back and shown up to the game and turn being replayed.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPlainTextEdit>

#include <fstream>

#include "engine/world.h"
#include "recording/console_sidecar.h"
#include "support/temp_folder.h"
#include "viewer/console_replay.h"

using namespace gorvik;
using namespace gorvik::view;

namespace {

// Slot 0 gets a plain ASCII name and every other slot a name holding a byte above 0x7F, so the
// read-back test also checks names through the Latin-1 conversion in q.
ConsoleLine line(int game, int turn, int slot, const std::string& kind, const std::string& text) {
    ConsoleLine l;
    l.game = game;
    l.turn = turn;
    l.slot = slot;
    l.name = slot == 0 ? "Alpha.0" : "B\xE9ta.1";
    l.kind = kind;
    l.text = text;
    return l;
}

// Only the path of the recording is used: consoleSidecarPath derives the sidecar's name from it,
// and the recording file itself is never written by these tests.
struct ViewerConsole : ::testing::Test {
    test::TempFolder dir;
    std::string rec = dir.file("m.rec");
    // The texts carry quotes, a backslash, a tab, a CR LF pair and a non-ASCII byte, so anything
    // the writer escapes must come back unchanged.
    std::vector<ConsoleLine> written = {
        line(1, 2, 1, "debug", "caf\xE9 \"q\" \\ tab\there"), line(1, 3, 0, "audience", "hi"),
        line(1, 9, 1, "error", "Line 7: Division by zero"),    line(2, 1, 0, "timeout", "sits out"),
        line(2, 4, 0, "debug", "two\r\nlines"),
    };
    // An ASSERT inside a void helper returns only from this helper, so a failed start leaves the
    // calling test running with no sidecar.
    void write() {
        ConsoleSidecar s;
        ASSERT_TRUE(s.start(consoleSidecarPath(rec)));
        for (const ConsoleLine& l : written) s.add(l);
    }
    // Latin-1 maps each byte to one character, which is how the reader's QString fields are
    // expected to hold the written bytes.
    static QString q(const std::string& latin1) { return QString::fromLatin1(latin1.data(), qsizetype(latin1.size())); }
};

}  // namespace

TEST_F(ViewerConsole, WhatTheMatchWroteIsReadBackWhole) {
    write();
    const auto read = readConsoleFile(rec);
    ASSERT_EQ(read.size(), written.size());
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].game, written[i].game) << i;
        EXPECT_EQ(read[i].turn, written[i].turn) << i;
        // The writer's slot comes back as the reader's robot field.
        EXPECT_EQ(read[i].robot, written[i].slot) << i;
        EXPECT_EQ(read[i].name, q(written[i].name)) << i;
        EXPECT_EQ(read[i].kind, q(written[i].kind)) << i;
        EXPECT_EQ(read[i].text, q(written[i].text)) << i;
    }
}

// Tracing the lines: plain text, the object, the two-element array, the empty kind, the number in
// the name place and the unterminated last line are dropped. The lines at 1:5, 1:2 and 1:4 are
// kept and come back sorted as 1:2, 1:4, 1:5.
TEST_F(ViewerConsole, DamagedOrMissingFilesGiveWhatCanBeRead) {
    EXPECT_TRUE(readConsoleFile(dir.file("none.rec")).empty());
    {
        std::ofstream f(consoleSidecarPath(rec), std::ios::binary);
        f << "not json\n[1,5,0,\"A\",\"debug\",\"ok\"]\n"
          << "[1,2,0,\"A\",\"debug\",\"earlier\"]\n"
          << "{\"game\":1}\n[1,2]\n[1,2,0,\"A\",\"\",\"no kind\"]\n[1,2,0,3,\"debug\",\"name not text\"]\n"
          << "[1,4,500,\"A\",\"debug\",\"no such robot\"]\n"
          << "[1,3,0,\"A\",\"debug\",\"trunc";
    }
    const auto read = readConsoleFile(rec);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].text, "earlier");  // in the order of play
    EXPECT_EQ(read[1].text, "no such robot");
    // Slot 500 has no robot, yet the line is kept and marked with -1.
    EXPECT_EQ(read[1].robot, -1);
    EXPECT_EQ(read[2].text, "ok");
}

// 55000 distinct slots are all kept as lines, but the filter offers only the table's slots, so its
// length stays 1 + tableSize.
TEST_F(ViewerConsole, AFileNamingTensOfThousandsOfRobotsLoadsWithAShortFilter) {
    {
        std::ofstream f(consoleSidecarPath(rec), std::ios::binary);
        for (int i = 0; i < 55000; ++i) f << "[1," << i << ',' << i << ",\"Robot." << i << "\",\"debug\",\"x\"]\n";
    }
    ConsolePanel panel;
    panel.load(rec);
    EXPECT_EQ(panel.lines().size(), 55000u);
    // "All robots" and one entry per slot of the table.
    EXPECT_EQ(panel.filterBox()->count(), 1 + tableSize);
}

TEST_F(ViewerConsole, ThePanelFollowsThePositionForwardsAndBackwards) {
    write();
    ConsolePanel panel;
    panel.load(rec);
    struct Step {
        int game, turn, shown;
    };
    // Each step gives game, turn and lines expected. For example 2:3 shows 4, because game 2 turn
    // 1 counts and 2:4 does not. At 3:1 all 5 show. The last three steps go backwards and must
    // shrink the view again.
    const Step steps[] = {{0, 0, 0}, {1, 1, 0}, {1, 2, 1}, {1, 8, 2}, {1, 9, 3}, {2, 3, 4},
                          {2, 4, 5}, {3, 1, 5}, {1, 3, 2}, {0, 0, 0}, {2, 1, 4}};
    for (const Step& s : steps) {
        panel.showUpTo(s.game, s.turn);
        EXPECT_EQ(panel.shownCount(), s.shown) << s.game << ":" << s.turn;
        const QString text = panel.view()->toPlainText();
        // Lines are counted as newlines plus one, which only works if the two-line text at 2:4 is
        // shown on a single line.
        EXPECT_EQ(s.shown == 0 ? 0 : int(text.count('\n')) + 1, s.shown) << s.game << ":" << s.turn << "\n"
                                                                         << text.toStdString();
    }
    // One robot's lines only, up to the same position.
    panel.showUpTo(2, 4);
    // findData(0) finds the entry whose data is slot 0, so the filter is keyed by slot, not by
    // position.
    const int alpha = panel.filterBox()->findData(0);
    ASSERT_GE(alpha, 0);
    panel.filterBox()->setCurrentIndex(alpha);
    const QString text = panel.view()->toPlainText();
    // Slot 0 has three lines up to 2:4: those at 1:3, 2:1 and 2:4.
    EXPECT_EQ(text.count('\n') + 1, 3);
    EXPECT_FALSE(text.contains("caf"));
    // The CR LF inside a text is shown as " / ".
    EXPECT_TRUE(text.contains("[2:4] Alpha.0 debug: two / lines"));
}
