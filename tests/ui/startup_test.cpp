// The window mode's command line, the single-instance lock, start-up and
// the settings file's safe saving.
#include <gtest/gtest.h>

#include <QFile>
#include <QHostInfo>
#include <QSysInfo>
#include <QTimer>

#include <filesystem>
#include <fstream>

#include "engine/settings.h"
#include "options/version.h"
#include "ui/startup.h"
#include "window_fixture.h"
#include "support/slurp.h"

using namespace gorvik;
using namespace gorvik::test;
namespace fs = std::filesystem;

namespace {

using gorvik::test::slurp;

}  // namespace

// --games, --arena and --animation hold for the run: gorvik.ini keeps its own
// values unless the player changed them in the settings dialog.
TEST(RunOnlySettings, TheFileKeepsItsValuesUnlessThePlayerChangedThem) {
    // Each case names whether the window saved, the games value left in the dialog, and the four
    // values expected in the file afterwards.
    struct Case {
        const char* what;
        bool saved;          // the window saved its settings at the end
        int32_t dialogGames;  // what the player left in "# of games"
        int32_t games, width, height, anim;  // then in the file
    } cases[] = {
        {"saved, nothing changed", true, 3, 10, 800, 800, 0},
        {"saved, games changed in the dialog", true, 7, 7, 800, 800, 0},
        {"not saved (remote EXIT)", false, 3, 10, 800, 800, 0},
    };
    // Every case starts from a file holding 10 games, an 800 by 800 arena, a delay of 0 and
    // recording on.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        const std::string path = dir.file("gorvik.ini");
        World stored;
        stored.gameCount = 10;
        stored.arenaWidth = stored.arenaHeight = 800;
        stored.animDelay = 0;
        stored.recordMatch = true;
        ASSERT_TRUE(saveSettingsFile(stored, path));
        const std::string before = slurp(path);

        World w;
        readSettings(w, path);
        WindowOptions o;
        o.games = 3;
        o.arena = 500;
        o.animDelay = 2000;
        // The run options 3, 500 and 2000 replace the world's values for this run, and the file's
        // own values come back in fromFile.
        const RunOnlySettings fromFile = applyRunOptions(w, o);
        EXPECT_EQ(w.gameCount, 3);
        EXPECT_EQ(w.arenaWidth, 500);
        EXPECT_EQ(w.arenaHeight, 500);
        EXPECT_EQ(w.animDelay, 2000);
        // Leaving games at 3 matches the run option and so counts as unchanged; 7 counts as a
        // change made in the dialog.
        w.gameCount = c.dialogGames;
        w.boldRobots = true;  // changed in the dialog: always saved
        if (c.saved) {
            ASSERT_TRUE(saveSettingsFile(w, path));
        }
        // After this the file holds fromFile's value for each setting the window left at its run
        // value, and the window's value for any other. So 7 games survives but 3 does not, and
        // without a save the file stays byte for byte as before.
        restoreRunOptions(fromFile, o, path);

        World after;
        readSettings(after, path);
        EXPECT_EQ(after.gameCount, c.games);
        EXPECT_EQ(after.arenaWidth, c.width);
        EXPECT_EQ(after.arenaHeight, c.height);
        EXPECT_EQ(after.animDelay, c.anim);
        EXPECT_TRUE(after.recordMatch);
        EXPECT_EQ(after.boldRobots, c.saved);
        if (!c.saved) {
            EXPECT_EQ(slurp(path), before);
        }
    }
}

// The same through the real window: it opens with the run's values and
// closes leaving gorvik.ini as it was.
TEST(RunOnlySettings, TheWindowRunsWithThemAndSavesTheFileValues) {
    // The zero-delay timer fires once runWindow's event loop is running. It reads the world from
    // the main form and closes it, which lets runWindow return 0.
    TempFolder dir;
    fs::create_directories(dir.file("home"));
    World stored;
    stored.gameCount = 10;
    ASSERT_TRUE(saveSettingsFile(stored, dir.file("home/gorvik.ini")));
    WindowOptions o;
    o.lockFolder = dir.str();
    o.folder = dir.file("home");
    o.port = 0;
    o.games = 3;
    o.animDelay = -1;
    int32_t games = 0, anim = 0;
    QTimer::singleShot(0, [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<MainForm*>(top)) {
                games = form->world().gameCount;
                anim = form->world().animDelay;
                form->close();
            }
    });
    EXPECT_EQ(runWindow(o, nullptr), 0);
    EXPECT_EQ(games, 3);
    EXPECT_EQ(anim, -1);
    World after;
    readSettings(after, dir.file("home/gorvik.ini"));
    // The file keeps its 10 games and its delay of 0, even though the run used 3 and -1.
    EXPECT_EQ(after.gameCount, 10);
    EXPECT_EQ(after.animDelay, 0);
}

// The about text must name version() in this exact phrase.
TEST(AboutBox, GivesTheProgramsOneVersion) {
    EXPECT_NE(MainForm::aboutText().find(std::string("Version ") + version() + " of the arena program"),
              std::string::npos);
}

// Acquiring twice in the holder still succeeds. A second lock on the same folder fails and holds
// nothing until the first one is destroyed.
TEST(InstanceLockTest, OnlyTheFirstInstanceHoldsTheLock) {
    TempFolder dir;
    auto first = std::make_unique<InstanceLock>(dir.str());
    EXPECT_TRUE(first->acquire());
    EXPECT_TRUE(first->acquire());  // asking again changes nothing
    InstanceLock second(dir.str());
    EXPECT_FALSE(second.acquire());
    EXPECT_FALSE(second.held());
    first.reset();  // the first instance ends
    EXPECT_TRUE(second.acquire());
}

// A lock file in the usual shape, with this machine's host name and its write time pushed back one
// hour, does not stop acquire.
TEST(InstanceLockTest, ALockLeftByADeadInstanceIsTakenOver) {
    TempFolder dir;
    InstanceLock lock(dir.str());
    {
        // The shape of a lock file: process id, program, host.
        std::ofstream f(lock.path());
        f << "2147483000\ngorvik\n" << QSysInfo::machineHostName().toStdString() << "\n";
    }
    fs::last_write_time(lock.path(), fs::file_time_type::clock::now() - std::chrono::hours(1));
    EXPECT_TRUE(lock.acquire());
}

// With noreload set and the lock already held, runWindow returns 0 before any settings file is
// written in the home folder.
TEST(WindowStartup, NoreloadEndsAtOnceWhenAnotherInstanceRuns) {
    TempFolder dir;
    InstanceLock other(dir.str());
    ASSERT_TRUE(other.acquire());
    WindowOptions o;
    o.noreload = true;
    o.lockFolder = dir.str();
    o.folder = dir.file("home");
    EXPECT_EQ(runWindow(o, nullptr), 0);
    EXPECT_FALSE(fs::exists(dir.file("home/gorvik.ini")));  // never got as far as the window
}

// A robot file that does not exist makes runWindow return 2 before the window opens.
TEST(WindowStartup, AMissingRobotFileIsRefusedBeforeTheWindowOpens) {
    TempFolder dir;
    WindowOptions o;
    o.lockFolder = dir.str();
    o.folder = dir.str();
    o.robots = {dir.file("nothere.vbr")};
    EXPECT_EQ(runWindow(o, nullptr), 2);
}

// Every instance serves the local channel of its own folder; only the first
// instance listens for an audience, and --port 0 switches that off.
TEST(WindowStartup, TheChannelStartsInEveryInstanceTheListenerOnlyWhereAsked) {
    // Both cases expect the local channel to be listening and the audience listener to be off. In
    // the first case another instance holds the lock; in the second, port 0 asks for no listener.
    struct Case {
        bool otherInstance;
        int port;
    };
    for (const Case k : {Case{true, 12232}, Case{false, 0}}) {
        TempFolder dir;
        InstanceLock other(dir.file("lock"));
        fs::create_directories(dir.file("lock"));
        if (k.otherInstance) {
            ASSERT_TRUE(other.acquire());
        }
        WindowOptions o;
        o.lockFolder = dir.file("lock");
        o.folder = dir.file("home");
        o.port = k.port;
        bool channel = false, audience = true, found = false;
        QTimer::singleShot(0, [&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* form = qobject_cast<MainForm*>(top)) {
                    found = true;
                    channel = form->remote().channel.listening();
                    audience = form->remote().audience.isListening();
                    form->close();
                }
        });
        EXPECT_EQ(runWindow(o, nullptr), 0);
        EXPECT_TRUE(found);
        EXPECT_TRUE(channel) << k.otherInstance;
        EXPECT_FALSE(audience) << k.otherInstance;
    }
}

// The settings take exactly 50 bytes. Rewriting a longer file replaces only those 50 and keeps the
// 4 bytes after them, and no .new file is left beside it.
TEST(SettingsSaving, WritesFiftyBytesAndKeepsWhatLiesBeyond) {
    TempFolder dir;
    World w;
    w.arenaWidth = 1200;
    w.arenaHeight = 600;
    w.recordMatch = true;
    const std::string path = dir.file("gorvik.ini");
    ASSERT_TRUE(saveSettingsFile(w, path));
    EXPECT_EQ(slurp(path).size(), 50u);
    // An older, longer file keeps its tail.
    std::string longer = slurp(path) + "TAIL";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << longer;
    w.arenaWidth = 640;
    ASSERT_TRUE(saveSettingsFile(w, path));
    const std::string now = slurp(path);
    ASSERT_EQ(now.size(), 54u);
    EXPECT_EQ(now.substr(50), "TAIL");
    World read;
    readSettings(read, path);
    EXPECT_EQ(read.arenaWidth, 640);
    EXPECT_EQ(read.arenaHeight, 600);
    EXPECT_TRUE(read.recordMatch);
    EXPECT_FALSE(fs::exists(path + ".new"));
}

// A folder with content at the .new path makes the save return false, and the old file's bytes
// stay as they were.
TEST(SettingsSaving, AFailedWriteLeavesTheOldFileWhole) {
    TempFolder dir;
    World w;
    const std::string path = dir.file("gorvik.ini");
    ASSERT_TRUE(saveSettingsFile(w, path));
    const std::string before = slurp(path);
    // The new file cannot be made: something that is no file stands in its way.
    fs::create_directories(dir.file("gorvik.ini.new/busy"));
    w.arenaWidth = 999;
    EXPECT_FALSE(saveSettingsFile(w, path));
    EXPECT_EQ(slurp(path), before);
}

// When the path itself is a folder, saving returns false, the folder remains and no .new file is
// left.
TEST(SettingsSaving, ASettingsPathThatIsAFolderFailsCleanly) {
    TempFolder dir;
    World w;
    fs::create_directories(dir.file("gorvik.ini"));
    EXPECT_FALSE(saveSettingsFile(w, dir.file("gorvik.ini")));
    EXPECT_TRUE(fs::is_directory(dir.file("gorvik.ini")));
    EXPECT_FALSE(fs::exists(dir.file("gorvik.ini.new")));
}

// readSettings followed by applySettingsToSurface puts 1200 by 600 on the surface, and bold robots
// give a line width of 2. The aspect comes out as 1200 / 600 = 2.0.
TEST_F(WindowTest, StartUpAppliesTheSettingsToTheArenaSurface) {
    World stored;
    stored.arenaWidth = 1200;
    stored.arenaHeight = 600;
    stored.boldRobots = true;
    ASSERT_TRUE(saveSettingsFile(stored, dir.file("gorvik.ini")));
    readSettings(w, dir.file("gorvik.ini"));
    form->applySettingsToSurface();
    EXPECT_EQ(form->surface().extentWidth(), 1200);
    EXPECT_EQ(form->surface().extentHeight(), 600);
    EXPECT_EQ(form->surface().lineWidth(), 2);
    EXPECT_DOUBLE_EQ(w.arenaAspect, 2.0);
}
