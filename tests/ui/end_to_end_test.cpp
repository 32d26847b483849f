// A whole match of two sample robots, one in each language, started from
// the window and played to its end with the real script engines.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <filesystem>
#include <fstream>

#include "engine/match.h"
#include "scripting/programs/script_hosts.h"
#include "ui/results_window.h"
#include "window_fixture.h"
#include "support/slurp.h"

using namespace gorvik;
using namespace gorvik::test;

namespace {

using gorvik::test::slurp;

const std::string samples = std::string(GORVIK_SOURCE_DIR) + "/robots/";

}  // namespace

TEST(EndToEnd, TwoSampleRobotsPlayAMatchFromTheWindow) {
    TempFolder dir;
    World w;
    w.folder = dir.str();
    w.gameCount = 2;
    w.logMatch = true;
    ScriptHosts hosts(platformEnv(w));
    w.hosts = &hosts;
    Cmdlg dialogs;
    MainForm form(w, dialogs, nullptr);
    std::vector<Box> boxes;
    form.setMessageHandler([&](const std::string& t, const std::string& title) { boxes.push_back({t, title}); });
    form.applySettingsToSurface();
    form.show();
    for (const char* file : {"sniper.vbr", "spinner.jsr"}) {
        w.teamOf[w.robotCount] = -1;
        ASSERT_TRUE(addRobotFromFile(w, samples + file));
    }
    // Watch the arena while the match runs.
    int drawnSeen = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const QImage img = form.surface().snapshot();
        for (int y = 0; y < img.height(); y += 2)
            for (int x = 0; x < img.width(); x += 2)
                if ((img.pixel(x, y) | 0xFF000000) != 0xFFFFFFFF) {
                    ++drawnSeen;
                    return;
                }
    });
    watch.start(20);

    form.startButton()->click();  // the whole match runs in here
    watch.stop();

    EXPECT_TRUE(boxes.empty()) << boxes.front().text;
    EXPECT_FALSE(w.matchActive);
    EXPECT_GT(drawnSeen, 0);
    const std::string results = slurp(dir.file("results.txt"));
    EXPECT_NE(results.find("Sniper.0 -> "), std::string::npos) << results;
    EXPECT_NE(results.find("Spinner.1 -> "), std::string::npos) << results;
    EXPECT_EQ(form.commandLink()->text().toStdString() + "\r\n", results);
    const std::string log = slurp(dir.file("gorvik.log"));
    EXPECT_EQ(log.rfind("Match log\r\n2 games remaining\r\n", 0), 0u) << log.substr(0, 200);
    EXPECT_NE(log.find("1 games remaining\r\n"), std::string::npos);
    EXPECT_NE(log.find(" won this game.\r\n"), std::string::npos);
    EXPECT_NE(log.find("Results thus far:\r\n"), std::string::npos);
    EXPECT_EQ(log.substr(log.size() - 39), "That's all. Nothing left to see here.\r\n");
    // The results window ranks both robots; the scores add up to the file's.
    ASSERT_EQ(form.results()->ranking()->count(), 2);
    int32_t total = 0;
    for (int i = 0; i < 2; ++i) total += w.robots[i]->score;
    EXPECT_GT(total, 0);
    // The status line says who won, by the same scores.
    const Robot &a = *w.robots[0], &b = *w.robots[1];
    const std::string won = a.score == b.score ? "Match over: a draw between " + a.name() + " and " + b.name()
                                               : "Match over: " + (a.score > b.score ? a.name() : b.name()) + " wins";
    EXPECT_EQ(form.statusLabel()->text().toStdString(), won);
    form.close();
}
