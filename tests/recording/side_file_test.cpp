// The files beside a recording: written as streams, opened and read as the
// recording is (no links, regular files only, bounded), and who each
// recorded robot is.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/match.h"
#include "recording/roster.h"
#include "recording/side_file.h"
#include "recording/writer.h"
#include "robot/robot.h"
#include "robot/robot_interface.h"
#include "support/arena.h"

using namespace gorvik;
using namespace gorvik::test;
namespace fs = std::filesystem;

namespace {

std::string readBack(const std::string& path, size_t limit = 1 << 20) {
    std::string text;
    EXPECT_TRUE(readSideFile(path, limit, text)) << path;
    return text;
}

}  // namespace

TEST(SideFileWriting, HostilePlacesAreRefusedAndLeftAsTheyWere) {
    TempFolder dir;
    const std::string outside = dir.file("outside.txt");
    std::ofstream(outside) << "keep me";
    struct Case {
        const char* what;
        std::function<void(const std::string&)> plant;
    };
    const Case cases[] = {
        {"a link to a file", [&](const std::string& p) { fs::create_symlink(outside, p); }},
        {"a dangling link", [&](const std::string& p) { fs::create_symlink(dir.file("made-through-link"), p); }},
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"a folder", [](const std::string& p) { fs::create_directory(p); }},
        {"a link to a device", [](const std::string& p) { fs::create_symlink("/dev/null", p); }},
        {"no such folder", [](const std::string&) {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = std::string(c.what) == std::string("no such folder")
                                     ? dir.file("none/x.jsonl")
                                     : dir.file("case" + std::to_string(n++) + ".jsonl.gz");
        c.plant(path);
        SideFile f(1 << 20, "test");
        EXPECT_FALSE(f.start(path)) << c.what;
        EXPECT_FALSE(f.active()) << c.what;
        f.add("[1]\n", 1);
        f.stop();
    }
    EXPECT_EQ(readWholeFile(outside), "keep me");
    EXPECT_FALSE(fs::exists(dir.file("made-through-link")));
}

TEST(SideFileWriting, AnOldFileIsStartedAnewAndLinesAreKeptUntilTheirGameEnds) {
    TempFolder dir;
    const std::string path = dir.file("m.rec.charts.jsonl.gz");
    std::ofstream(path) << std::string(5000, 'x');
    SideFile f(1 << 20, "charts");
    ASSERT_TRUE(f.start(path));
    EXPECT_EQ(fs::file_size(path), 0u);
    f.add("[1,a]\n", 1);
    f.add("[2,a]\n", 1);
    // Nothing written while game 1 goes on; a line of game 2 ends it.
    std::string text;
    EXPECT_TRUE(readSideFile(path, 1 << 20, text));
    EXPECT_EQ(text, "");
    f.add("[1,b]\n", 2);
    EXPECT_EQ(readBack(path), "[1,a]\n[2,a]\n");
    f.stop();
    EXPECT_EQ(readBack(path), "[1,a]\n[2,a]\n[1,b]\n");
    // A plain file, as the roster is, reads the same way.
    SideFile plain(1 << 20, "roster", false);
    ASSERT_TRUE(plain.start(path));
    plain.add("{\"a\":1}\n", 1);
    plain.stop();
    EXPECT_EQ(readWholeFile(path), "{\"a\":1}\n");
    EXPECT_EQ(readBack(path), "{\"a\":1}\n");
}

TEST(SideFileWriting, PastTheLimitOneNoteAndNothingMore) {
    TempFolder dir;
    const std::string path = dir.file("f.jsonl.gz");
    SideFile f(100, "test");
    ASSERT_TRUE(f.start(path));
    for (int i = 0; i < 50; ++i) f.add("[" + std::to_string(i) + ",\"0123456789\"]\n", 1, "{\"capped\":1}\n");
    EXPECT_TRUE(f.capped());
    f.stop();
    const std::string text = readBack(path);
    EXPECT_LE(text.size(), 100u + 13u);
    EXPECT_EQ(text.substr(text.size() - 13), "{\"capped\":1}\n");
    EXPECT_EQ(text.find("capped"), text.rfind("capped"));
}

TEST(SideFileReading, OnlyRegularFilesAreReadAndNeverPastTheLimit) {
    TempFolder dir;
    const std::string real = dir.file("real.jsonl.gz");
    {
        SideFile f(64 << 20, "test");
        ASSERT_TRUE(f.start(real));
        // Highly compressible: a small file that inflates to 8 MB.
        const std::string line = std::string(1023, 'a') + "\n";
        for (int i = 0; i < 8192; ++i) f.add(line, 1);
    }
    EXPECT_LT(fs::file_size(real), 100000u);
    std::string text;
    ASSERT_TRUE(readSideFile(real, 1 << 20, text));
    EXPECT_EQ(text.size(), size_t{1} << 20);  // inflated only as far as asked

    const std::string plain = dir.file("plain.jsonl");
    std::ofstream(plain) << std::string(5000, 'z');
    ASSERT_TRUE(readSideFile(plain, 1000, text));
    EXPECT_EQ(text.size(), 1000u);

    const std::string link = dir.file("link.jsonl.gz"), fifo = dir.file("fifo.jsonl.gz");
    fs::create_symlink(real, link);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& p : {link, fifo, dir.str(), std::string("/proc/self/status"), dir.file("missing"),
                                 std::string("with\0nul", 8)}) {
        text = "left over";
        EXPECT_FALSE(readSideFile(p, 1 << 20, text)) << p;
        EXPECT_TRUE(text.empty()) << p;
    }
}

TEST(SideFileReading, ACutOrDamagedStreamGivesWhatCameBefore) {
    TempFolder dir;
    const std::string path = dir.file("f.jsonl.gz");
    {
        SideFile f(1 << 20, "test");
        ASSERT_TRUE(f.start(path));
        f.add("[1,\"first game\"]\n", 1);
        f.add("[1,\"second game\"]\n", 2);  // the first is flushed whole
        f.add("[2,\"second game\"]\n", 2);
    }
    const std::string whole = readWholeFile(path);
    ASSERT_EQ(readBack(path), "[1,\"first game\"]\n[1,\"second game\"]\n[2,\"second game\"]\n");
    for (size_t keep = 10; keep < whole.size(); keep += 7) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << whole.substr(0, keep);
        std::string text;
        ASSERT_TRUE(readSideFile(path, 1 << 20, text)) << keep;
        // Whatever comes back is the start of what was written.
        EXPECT_EQ(text, std::string("[1,\"first game\"]\n[1,\"second game\"]\n[2,\"second game\"]\n").substr(0, text.size()))
            << keep;
    }
    std::string damaged = whole;
    for (size_t i = 20; i < damaged.size(); i += 3) damaged[i] = static_cast<char>(~damaged[i]);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << damaged;
    std::string text;
    EXPECT_TRUE(readSideFile(path, 1 << 20, text));
    EXPECT_LE(text.size(), size_t{1} << 20);
}

TEST(SideFileNames, ARenamedRecordingTakesItsSideFilesAlong) {
    TempFolder dir;
    const std::string from = dir.file("000001.rec.part"), to = dir.file("000001.rec");
    std::ofstream(from) << "rec";
    for (const std::string& s : sideFileSuffixes()) std::ofstream(from + s) << s;
    std::ofstream(to + ".roster.jsonl") << "an older match's";
    ASSERT_TRUE(renameRecordingFiles(from, to));
    EXPECT_EQ(readWholeFile(to), "rec");
    for (const std::string& s : sideFileSuffixes()) {
        EXPECT_EQ(readWholeFile(to + s), s) << s;
        EXPECT_FALSE(fs::exists(from + s)) << s;
    }
    // Without side files: none stays from before under the new name.
    std::ofstream(from) << "rec2";
    ASSERT_TRUE(renameRecordingFiles(from, to));
    for (const std::string& s : sideFileSuffixes()) EXPECT_FALSE(fs::exists(to + s)) << s;
    // A recording that is no file is not moved; its side files go.
    fs::create_directory(from);
    std::ofstream(from + ".roster.jsonl") << "x";
    EXPECT_FALSE(renameRecordingFiles(from, dir.file("other.rec")));
    EXPECT_FALSE(fs::exists(from + ".roster.jsonl"));
    EXPECT_FALSE(fs::exists(dir.file("other.rec")));
}

TEST(Roster, SaysWhoEachFramesEntriesAreAsRobotsDieAndGamesBegin) {
    TempFolder dir;
    Arena a;
    a.w.folder = dir.str();
    a.w.recordMatch = true;
    a.add();
    a.add();
    a.add();
    a.w.teamOf[1] = 2;
    RosterFile roster;
    ASSERT_TRUE(roster.start(dir.file("untitled.rec")));
    a.w.roster = &roster;
    a.beginGame();
    a.robot(0).interface->bodycolor = 255;
    a.robot(2).interface->guncolor = 0x1ABCDEF;
    putRecordFrame(a.w);  // frame 0
    putRecordFrame(a.w);  // 1: nothing new
    a.robot(1).dead = true;
    putRecordFrame(a.w);  // 2
    a.robot(0).dead = true;
    a.robot(2).dead = true;
    putRecordFrame(a.w);  // 3: the game's last frame, without robots
    a.beginGame();
    a.robot(2).interface->bodycolor = 0xFF00;
    putRecordFrame(a.w);  // 4: the next game
    a.w.roster = nullptr;
    roster.stop();
    const std::string n0 = a.robot(0).name(), n1 = a.robot(1).name(), n2 = a.robot(2).name();
    EXPECT_EQ(readWholeFile(dir.file("untitled.rec.roster.jsonl")),
              "{\"frame\":0,\"robots\":[[0,\"" + n0 + "\",-1,255,0,0],[1,\"" + n1 + "\",2,0,0,0],[2,\"" + n2 +
                  "\",-1,0,11259375,0]]}\n"
                  "{\"frame\":0,\"game\":1,\"live\":[0,1,2]}\n"
                  "{\"frame\":2,\"game\":1,\"live\":[0,2]}\n"
                  "{\"frame\":3,\"game\":1,\"live\":[]}\n"
                  "{\"frame\":4,\"robots\":[[0,\"" + n0 + "\",-1,255,0,0],[1,\"" + n1 + "\",2,0,0,0],[2,\"" + n2 +
                  "\",-1,65280,11259375,0]]}\n"
                  "{\"frame\":4,\"game\":2,\"live\":[0,1,2]}\n");
}
