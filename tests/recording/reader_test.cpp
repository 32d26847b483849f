// Reading recordings back: records as the writer lays them out, whole matches
// written by the writer, and damaged or hostile files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <random>

#include "engine/match.h"
#include "recording/format.h"
#include "recording/reader.h"
#include "recording/writer.h"
#include "robot/robot.h"
#include "support/arena.h"

using namespace gorvik;
using namespace gorvik::test;
using rec::Reader;
using rec::Record;

namespace {

using Bytes = std::vector<uint8_t>;

// Pads a stream with 255s to whole blocks, as the writer's end record does.
Bytes filled(Bytes b) {
    while (b.size() % 1024 != 0) b.push_back(255);
    return b;
}

struct Files : ::testing::Test {
    TempFolder dir;
    int serial = 0;
    std::string write(const Bytes& b) {
        const std::string path = dir.file("r" + std::to_string(serial++) + ".rec");
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
        return path;
    }
};

struct All {
    std::vector<Record> frames;
    std::string endText;
    bool ended = false;
    Reader::Stop stop = Reader::Stop::none;
    std::string text;  // every record's text, in order
};

All readAll(const std::string& path) {
    Reader r(path);
    All a;
    Record rec;
    while (r.next(rec)) {
        a.text += rec.text;
        if (rec.end) {
            a.ended = true;
            a.endText = rec.text;
        } else {
            a.frames.push_back(rec);
        }
    }
    a.stop = r.stop();
    return a;
}

}  // namespace

TEST_F(Files, FramesWithRobotsMissilesAndText) {
    const std::string path = write(filled({
        22, 2, 1, 2, 3, 4, 5, 250, 251, 252, 253, 254, 1, 9, 8, 'a', 'b', 'c', 13, 10, 0,  // frame 1
        22, 0, 0, 0,                                                                      // empty turn
        3, 1, 0, 255, 0, 64, 128, 0, 'H', 'i', 0,                                          // frame 3
        255, 'e', 'n', 'd', 0}));
    const All a = readAll(path);
    ASSERT_EQ(a.frames.size(), 3u);
    const Record& f = a.frames[0];
    EXPECT_EQ(f.scale, 22);
    ASSERT_EQ(f.robotCount, 2);
    EXPECT_EQ(f.robots[0], (rec::RobotEntry{1, 2, 3, 4, 5}));
    EXPECT_EQ(f.robots[1], (rec::RobotEntry{250, 251, 252, 253, 254}));
    ASSERT_EQ(f.missileCount, 1);
    EXPECT_EQ(f.missiles[0], (rec::MissileEntry{9, 8}));
    EXPECT_EQ(f.text, "abc\r\n");
    EXPECT_FALSE(f.clipped);
    EXPECT_EQ(a.frames[1].robotCount, 0);
    EXPECT_EQ(a.frames[1].missileCount, 0);
    EXPECT_EQ(a.frames[1].text, "");
    EXPECT_EQ(a.frames[2].scale, 3);
    EXPECT_EQ(a.frames[2].robots[0], (rec::RobotEntry{0, 255, 0, 64, 128}));
    EXPECT_EQ(a.frames[2].text, "Hi");
    EXPECT_TRUE(a.ended);
    EXPECT_EQ(a.endText, "end");
    EXPECT_EQ(a.stop, Reader::Stop::endRecord);
}

TEST_F(Files, FirstByte255IsTheEndRecordAtOnce) {
    Reader r(write(filled({255, 'o', 'k', 13, 10, 0})));
    Record rec;
    ASSERT_TRUE(r.next(rec));
    EXPECT_TRUE(rec.end);
    EXPECT_EQ(rec.text, "ok\r\n");
    EXPECT_FALSE(r.next(rec));
    EXPECT_EQ(r.stop(), Reader::Stop::endRecord);
    const Reader::Fill fill = r.readFill();
    EXPECT_EQ(fill.bytes, 1024 - 6);
    EXPECT_EQ(fill.marks, 1024 - 6);
    EXPECT_TRUE(fill.sound());
}

TEST_F(Files, RecordsCrossBlockBoundaries) {
    // Frames of one robot each (9 bytes) until well into the third block, so
    // frames start in one block and end in the next.
    Bytes b;
    for (int i = 0; i < 300; ++i) {
        const uint8_t v = static_cast<uint8_t>(i);
        b.insert(b.end(), {40, 1, v, static_cast<uint8_t>(v ^ 0x55), 1, 2, 3, 0, 0});
    }
    b.insert(b.end(), {255, 0});
    const std::string path = write(filled(b));
    const All a = readAll(path);
    ASSERT_EQ(a.frames.size(), 300u);
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(a.frames[i].robotCount, 1);
        EXPECT_EQ(a.frames[i].robots[0].x, static_cast<uint8_t>(i)) << i;
        EXPECT_EQ(a.frames[i].robots[0].y, static_cast<uint8_t>(i ^ 0x55)) << i;
    }
    EXPECT_TRUE(a.ended);
}

TEST_F(Files, EndTextEndingAtTheBlockEndHasNoFill) {
    Bytes b(1024, 0);  // 255 empty turns of 4 bytes, then the end record
    for (size_t i = 0; i < 1020; i += 4) b[i] = 22;
    b[1020] = 255;
    b[1021] = 'x';
    b[1022] = 'y';
    b[1023] = 0;  // the end text's 0 is the block's last byte
    ASSERT_EQ(b.size(), 1024u);
    Reader r(write(b));
    Record rec;
    int frames = 0;
    while (r.next(rec) && !rec.end) ++frames;
    EXPECT_EQ(frames, 255);
    EXPECT_TRUE(rec.end);
    EXPECT_EQ(rec.text, "xy");
    const Reader::Fill fill = r.readFill();
    EXPECT_EQ(fill.bytes, 0);
    EXPECT_TRUE(fill.sound());
}

TEST_F(Files, RewindReadsTheSameRecordsAgain) {
    Reader r(write(filled({22, 1, 5, 6, 7, 8, 9, 0, 'a', 0, 255, 'z', 0})));
    Record first, again;
    ASSERT_TRUE(r.next(first));
    while (r.next(again)) {
    }
    r.rewind();
    ASSERT_TRUE(r.next(again));
    EXPECT_EQ(again.robots[0], first.robots[0]);
    EXPECT_EQ(again.text, "a");
    EXPECT_EQ(r.offset(), 10);
}

// Damaged and hostile files: each ends cleanly, hands out no partial record
// and no table entry beyond 101.
TEST_F(Files, DamagedFilesEndCleanly) {
    struct Case {
        const char* name;
        Bytes bytes;
        size_t frames;
        Reader::Stop stop;
    };
    Bytes cutBlock;  // frames of one robot (9 bytes), the second block cut short
    while (cutBlock.size() < 1500) cutBlock.insert(cutBlock.end(), {22, 1, 1, 2, 3, 4, 5, 0, 0});
    cutBlock.resize(1500);
    Bytes oneFrameThenCut = {22, 0, 0, 0, 22, 3, 1, 2, 3};
    Bytes noEnd(2048);  // two whole blocks of empty turns, the match interrupted
    for (size_t i = 0; i < noEnd.size(); i += 4) noEnd[i] = 22;
    Bytes textNeverEnds = {22, 0, 0};
    textNeverEnds.resize(3000, 'q');
    const Case cases[] = {
        {"empty", {}, 0, Reader::Stop::endOfFile},
        {"one byte", {22}, 0, Reader::Stop::cut},
        {"end mark only", {255}, 0, Reader::Stop::cut},
        {"cut inside an entry", oneFrameThenCut, 1, Reader::Stop::cut},
        {"cut block", cutBlock, 166, Reader::Stop::cut},
        {"no end record", noEnd, 512, Reader::Stop::endOfFile},
        {"text without its end", textNeverEnds, 0, Reader::Stop::cut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const All a = readAll(write(c.bytes));
        EXPECT_EQ(a.frames.size(), c.frames);
        EXPECT_FALSE(a.ended);
        EXPECT_EQ(a.stop, c.stop);
    }
}

TEST_F(Files, CountsAbove101KeepTheTablesAndTheStreamInStep) {
    Bytes b = {22, 255};
    for (int i = 0; i < 255; ++i) b.insert(b.end(), {static_cast<uint8_t>(i), 1, 2, 3, 4});
    b.push_back(200);
    for (int i = 0; i < 200; ++i) b.insert(b.end(), {static_cast<uint8_t>(i), 7});
    b.insert(b.end(), {'t', 0, 22, 1, 9, 9, 9, 9, 9, 0, 0, 255, 0});
    const All a = readAll(write(filled(b)));
    ASSERT_EQ(a.frames.size(), 2u);
    const Record& f = a.frames[0];
    EXPECT_TRUE(f.clipped);
    EXPECT_EQ(f.robotsInStream, 255);
    EXPECT_EQ(f.robotCount, rec::maxEntries);
    EXPECT_EQ(f.robots[100].x, 100);
    EXPECT_EQ(f.missilesInStream, 200);
    EXPECT_EQ(f.missileCount, rec::maxEntries);
    EXPECT_EQ(f.missiles[100].x, 100);
    EXPECT_EQ(f.text, "t");
    // The next frame is read where the writer would have put it.
    EXPECT_FALSE(a.frames[1].clipped);
    EXPECT_EQ(a.frames[1].robots[0], (rec::RobotEntry{9, 9, 9, 9, 9}));
    EXPECT_TRUE(a.ended);
}

TEST_F(Files, OverlongTextIsKeptToItsLimit) {
    Bytes b = {22, 0, 0};
    b.resize(3 + rec::maxTextBytes + 5000, 'w');
    b.insert(b.end(), {0, 255, 0});
    const All a = readAll(write(filled(b)));
    ASSERT_EQ(a.frames.size(), 1u);
    EXPECT_TRUE(a.frames[0].clipped);
    EXPECT_EQ(a.frames[0].text.size(), rec::maxTextBytes);
    EXPECT_TRUE(a.ended);
}

TEST_F(Files, RandomBytesNeverOverrunOrHang) {
    std::mt19937 gen(12345);
    for (int round = 0; round < 40; ++round) {
        Bytes b(1 + gen() % 9000);
        for (auto& v : b) v = static_cast<uint8_t>(gen());
        const All a = readAll(write(b));
        int64_t bytes = 0;
        for (const Record& f : a.frames) {
            ASSERT_LE(f.robotCount, rec::maxEntries);
            ASSERT_LE(f.missileCount, rec::maxEntries);
            bytes += 4 + 5 * f.robotsInStream + 2 * f.missilesInStream + static_cast<int64_t>(f.text.size());
        }
        EXPECT_LE(bytes, static_cast<int64_t>(b.size()));
        EXPECT_NE(a.stop, Reader::Stop::none);
    }
}

TEST_F(Files, MissingFolderOrPipeIsUnreadable) {
    EXPECT_EQ(readAll(dir.file("missing.rec")).stop, Reader::Stop::unreadable);
    EXPECT_EQ(readAll(dir.str()).stop, Reader::Stop::unreadable);
    const std::string fifo = dir.file("pipe.rec");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(readAll(fifo).stop, Reader::Stop::unreadable);  // and does not block
}

TEST_F(Files, TheKernelsOwnFilesAreUnreadableAndEndAtOnce) {
    // They call themselves regular files, report no size and would give
    // bytes without end (pagemap: 256 GB of them).
    std::filesystem::create_symlink("/proc/self/pagemap", dir.file("pagemap.rec"));
    for (const std::string& path : {std::string("/proc/self/pagemap"), std::string("/proc/self/mem"),
                                   dir.file("pagemap.rec")}) {
        Reader r(path);
        Record f;
        EXPECT_FALSE(r.next(f)) << path;
        EXPECT_EQ(r.stop(), Reader::Stop::unreadable) << path;
        EXPECT_EQ(r.offset(), 0);
    }
}

TEST_F(Files, AFileThatGrowsIsReadUpToItsSizeAtEachBlock) {
    // A frame cut by the end of what has been written so far is not handed
    // out; once the rest is there, a fresh reader reads it whole.
    Bytes b = filled({22, 0, 0, 'h', 'i', 0, 255, 0});
    const std::string path = dir.file("growing.rec");
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(b.data()), 4);
    }
    EXPECT_EQ(readAll(path).stop, Reader::Stop::cut);
    {
        std::ofstream out(path, std::ios::binary | std::ios::app);
        out.write(reinterpret_cast<const char*>(b.data()) + 4, static_cast<std::streamsize>(b.size() - 4));
    }
    const All all = readAll(path);
    ASSERT_EQ(all.frames.size(), 1u);
    EXPECT_EQ(all.frames[0].text, "hi");
    EXPECT_TRUE(all.ended);
}

TEST_F(Files, TrailingBytesAfterTheFillAreNoticed) {
    Bytes b = filled({255, 0});
    Bytes more = b;
    more.push_back(1);
    Bytes badFill = b;
    badFill[500] = 7;
    Reader r1(write(more)), r2(write(badFill));
    Record rec;
    ASSERT_TRUE(r1.next(rec));
    const Reader::Fill f1 = r1.readFill();
    EXPECT_TRUE(f1.moreAfter);
    EXPECT_FALSE(f1.sound());
    ASSERT_TRUE(r2.next(rec));
    const Reader::Fill f2 = r2.readFill();
    EXPECT_EQ(f2.marks, f2.bytes - 1);
    EXPECT_FALSE(f2.sound());
}

// What the writer writes, the reader reads back.
TEST(WriterToReader, SizesAtScale22And3) {
    EXPECT_EQ(rec::robotRadius(22), 5);
    EXPECT_EQ(rec::gunLength(22), 5);
    EXPECT_EQ(rec::radarLength(22), 2);
    EXPECT_EQ(rec::missileRadius(22), 1);
    for (int b : {3, 1, 0}) {
        EXPECT_EQ(rec::robotRadius(b), 1);
        EXPECT_EQ(rec::gunLength(b), 1);
        EXPECT_EQ(rec::radarLength(b), 1);
        EXPECT_EQ(rec::missileRadius(b), 1);
    }
}

TEST(WriterToReader, WholeMatchReadsBackFramePerTurnWithTheLog) {
    Arena a;
    TempFolder dir;
    a.w.folder = dir.str();
    a.platform.clock = 1234.5;
    a.w.gameCount = 2;
    a.w.recordMatch = true;
    a.w.arenaWidth = 800;
    a.w.arenaHeight = 600;
    // Robots that drive, turn, sweep their radar and fire at what they see.
    for (int i = 0; i < 4; ++i) {
        a.add("Bot" + std::to_string(i));
        a.onCore(i, [i](RobotInterface& in) {
            Robot& r = *in.robot;
            in.desiredspeed = 4 + i;
            in.bodyturn = i - 1;
            in.radarturn = 10;
            in.gunturn = 7;
            if (r.dtcrobot) in.fire(25, 0);
            if (i == 2 && in.w.turnCounter == 3) in.TellAudience(Value::text("hi \xE9"));
        });
    }
    // Per turn: the robots alive after it (the frame's count) and the turns.
    std::vector<int> alive;
    int turns = 0;
    bool inGame = false;
    int32_t lastTurn = -1;
    a.platform.onFillResults = [&] {
        if (inGame) turns += a.w.turnCounter;
        inGame = !inGame;
        lastTurn = -1;
    };
    // The loop yields after each turn's frame (blasts yield inside the turn
    // too): the last yield of a turn sees what its frame recorded.
    a.platform.onYield = [&] {
        if (a.w.turnCounter != lastTurn) alive.push_back(a.w.robotsLeft);
        else alive.back() = a.w.robotsLeft;
        lastTurn = a.w.turnCounter;
    };
    startMatch(a.w);

    Reader r(dir.file("untitled.rec"));
    Record rec;
    std::vector<int> counts;
    std::string text;
    bool ended = false;
    while (r.next(rec)) {
        text += rec.text;
        if (rec.end) {
            ended = true;
            break;
        }
        EXPECT_EQ(rec.scale, 22);
        EXPECT_FALSE(rec.clipped);
        counts.push_back(rec.robotCount);
    }
    ASSERT_TRUE(ended);
    EXPECT_EQ(static_cast<int>(counts.size()), turns);
    EXPECT_EQ(counts, alive);
    EXPECT_EQ(counts.front(), 4);
    EXPECT_EQ(counts.back(), 0);
    std::string log;
    for (const auto& l : a.platform.log) log += l + "\r\n";
    EXPECT_EQ(text, log);
    EXPECT_NE(text.find("hi \xE9"), std::string::npos);
    EXPECT_TRUE(r.readFill().sound());
}
