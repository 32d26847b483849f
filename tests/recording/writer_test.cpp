// The recording writer: frames, text, the end record and block flushes.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "recording/writer.h"
#include "support/arena.h"

using namespace gorvik;
using namespace gorvik::test;

namespace {

using Bytes = std::vector<uint8_t>;

// Each test gets a fresh Arena whose world writes into a temporary folder with match recording on,
// so flushed blocks land in untitled.rec there unless a test sets another name.
struct Writer : ::testing::Test {
    Arena a;
    TempFolder dir;
    void SetUp() override {
        a.w.folder = dir.str();
        a.w.recordMatch = true;
    }
    // Only the first recBufferCount bytes of recBuffer are pending; anything past that count is
    // left out.
    Bytes buffered() const { return Bytes(a.w.recBuffer.begin(), a.w.recBuffer.begin() + a.w.recBufferCount); }
    Bytes onDisk() {
        const std::string s = readWholeFile(dir.file("untitled.rec"));
        return Bytes(s.begin(), s.end());
    }
};

}  // namespace

TEST_F(Writer, EmptyTurnIsAFourByteFrame) {
    a.add();
    a.beginGame();
    a.robot(0).dead = true;
    a.w.robotsLeft = 0;
    putRecordFrame(a.w);
    // With no robot and no missile, the frame is the header byte, a robot count of 0, a missile
    // count of 0 and the 0 that ends the empty text.
    EXPECT_EQ(buffered(), (Bytes{22, 0, 0, 0}));
}

TEST_F(Writer, FrameCarriesLiveRobotsMissilesAndText) {
    for (int i = 0; i < 3; ++i) a.add();
    a.beginGame();
    a.put(0, 0, 0, 0);
    a.put(1, 800, 400, 90);
    a.robot(1).radaraim = 180;
    a.robot(1).gunaim = 359;
    a.put(2, 100, 100);
    a.robot(2).dead = true;  // dead robots are left out; later entries move down
    a.w.robotsLeft = 2;
    // Missile positions are set in units of 1/65536, so this is x 400 and the next line is y -1.
    a.w.missiles[0].x = 400 * 65536;
    a.w.missiles[0].y = -65536;
    a.w.missiles[1].x = 800 * 65536;
    a.w.missiles[1].y = 800 * 65536;
    a.w.missileCount = 2;
    a.w.recText = "abc\r\n";
    putRecordFrame(a.w);
    // Traced: after the header come the live-robot count 2 and five bytes per robot, robot 1
    // giving 255,127,64,128,255 for x 800, y 400, heading 90, radar 180 and gun 359; then the
    // missile count 2 and x,y pairs, the first missile's y of -1 clamped to 0; then the text bytes
    // and their ending 0.
    EXPECT_EQ(buffered(), (Bytes{22, 2, 0, 0, 0, 0, 0, 255, 127, 64, 128, 255, 2, 127, 0, 255, 255,
                                 97, 98, 99, 13, 10, 0}));
    // Writing the frame consumes the pending text, so the next frame starts with none.
    EXPECT_TRUE(a.w.recText.empty());
}

TEST_F(Writer, DyingRobotIsStillAnEntryUntilItIsDead) {
    a.add();
    a.add();
    a.beginGame();
    a.robot(1).energy = -5;  // dying, not dead
    putRecordFrame(a.w);
    EXPECT_EQ(buffered()[1], 2);
    // Two entries of five bytes follow the four fixed bytes, so a robot with negative energy that
    // is not marked dead is still written.
    EXPECT_EQ(buffered().size(), 4u + 10u);
}

TEST_F(Writer, NulInTextBecomesASpace) {
    a.w.recText = std::string("a\0b", 3) + "\xff";
    putRecordText(a.w);
    // Only NUL is replaced, because 0 ends the text in the frame; the byte 255 passes through
    // unchanged.
    EXPECT_EQ(buffered(), (Bytes{97, 32, 98, 255, 0}));
}

TEST_F(Writer, BytesAreClamped) {
    putRecordByte(a.w, -7);
    putRecordByte(a.w, 300);
    putRecordByte(a.w, 255);
    // Values below 0 become 0 and values above 255 become 255.
    EXPECT_EQ(buffered(), (Bytes{0, 255, 255}));
}

TEST_F(Writer, FullBlocksAreAppendedToTheFile) {
    // 1023 bytes fill all but one slot of the 1024-byte buffer, so nothing is written yet; i % 200
    // + 1 makes the first byte 1.
    for (int i = 0; i < 1023; ++i) putRecordByte(a.w, i % 200 + 1);
    EXPECT_FALSE(std::filesystem::exists(dir.file("untitled.rec")));
    putRecordByte(a.w, 9);
    // The 1024th byte flushes the whole block and empties the buffer.
    EXPECT_EQ(a.w.recBufferCount, 0);
    Bytes disk = onDisk();
    ASSERT_EQ(disk.size(), 1024u);
    EXPECT_EQ(disk[0], 1);
    EXPECT_EQ(disk[1023], 9);
    // A second full block is appended after the first, not written over it.
    for (int i = 0; i < 1024; ++i) putRecordByte(a.w, 5);
    EXPECT_EQ(onDisk().size(), 2048u);
    EXPECT_EQ(onDisk()[2047], 5);
}

TEST_F(Writer, EndRecordFillsTheBlockWith255) {
    putRecordByte(a.w, 1);
    a.w.recText = "bye\r\n";
    endRecording(a.w);
    const Bytes disk = onDisk();
    ASSERT_EQ(disk.size(), 1024u);
    // The byte 1, then the end mark 255, then "bye\r\n" with its 0, and from offset 8 on 255 up to
    // the end of the block.
    EXPECT_EQ(Bytes(disk.begin(), disk.begin() + 9), (Bytes{1, 255, 98, 121, 101, 13, 10, 0, 255}));
    for (size_t i = 8; i < disk.size(); ++i) ASSERT_EQ(disk[i], 255) << i;
    EXPECT_EQ(a.w.recBufferCount, 0);
}

TEST_F(Writer, EndRecordEndingOnABlockBoundaryHasNoFill) {
    for (int i = 0; i < 1022; ++i) putRecordByte(a.w, 1);
    endRecording(a.w);  // 255 and the text end fill the block exactly
    const Bytes disk = onDisk();
    ASSERT_EQ(disk.size(), 1024u);
    // 1022 bytes, the end mark and the empty text's 0 add up to exactly 1024, so the last byte is
    // that 0 and no 255 fill follows.
    EXPECT_EQ(disk[1022], 255);
    EXPECT_EQ(disk[1023], 0);
}

TEST_F(Writer, OnlyBroadcastDropsEveryBlock) {
    a.w.recordMatch = false;
    a.w.broadcastRecording = true;
    // About three blocks' worth of bytes; with recordMatch off nothing reaches disk, yet each
    // flush still empties the buffer.
    for (int i = 0; i < 3000; ++i) putRecordByte(a.w, 1);
    endRecording(a.w);
    EXPECT_FALSE(std::filesystem::exists(dir.file("untitled.rec")));
    EXPECT_EQ(a.w.recBufferCount, 0);
}

TEST_F(Writer, RelativeNamesLiveInTheProgramFolder) {
    a.w.recFileName = "match1.rec";
    endRecording(a.w);
    // A relative name is joined to w.folder, while the absolute name set next is used as given; an
    // end record alone makes one full 1024-byte block.
    EXPECT_EQ(std::filesystem::file_size(dir.file("match1.rec")), 1024u);
    a.w.recFileName = dir.file("abs.rec");
    endRecording(a.w);
    EXPECT_EQ(std::filesystem::file_size(dir.file("abs.rec")), 1024u);
}

TEST_F(Writer, FailedFlushDropsTheBlockWithOneMessagePerMatch) {
    a.w.recFileName = "no/such/dir/x.rec";
    // The folder does not exist, so each of the three flushes fails and drops its block, yet only
    // the first failure shows a box.
    for (int i = 0; i < 3 * 1024; ++i) putRecordByte(a.w, 1);
    EXPECT_EQ(a.w.recBufferCount, 0);
    ASSERT_EQ(a.platform.boxes.size(), 1u);
    EXPECT_NE(a.platform.boxes[0].text.find("x.rec"), std::string::npos);
    removeRecording(a.w);  // a new match
    endRecording(a.w);
    // After removeRecording starts a new match, the next failure shows a message again.
    EXPECT_EQ(a.platform.boxes.size(), 2u);
}

namespace {

// Sets a resource limit for as long as it lives.
struct Limit {
    int which;
    // Holds the limits read at construction, so the destructor can restore them.
    rlimit before{};
    Limit(int resource, rlim_t soft) : which(resource) {
        ::getrlimit(which, &before);
        rlimit now = before;
        now.rlim_cur = soft;
        EXPECT_EQ(::setrlimit(which, &now), 0);
    }
    ~Limit() { ::setrlimit(which, &before); }
};

// Writes exactly one full block, so each call triggers one flush.
void block(World& w, int byte) {
    for (int i = 0; i < 1024; ++i) putRecordByte(w, byte);
}

}  // namespace

TEST_F(Writer, ABlockThatCannotBeWrittenForAMomentGoesOutWithTheNextAndNothingIsLost) {
    block(a.w, 1);
    {
        // No descriptor free: opening the file fails for a while.
        const int lowest = ::dup(0);
        ::close(lowest);
        // dup returned the lowest free descriptor; with it closed and the soft limit set to its
        // number, any new descriptor would be at or above the limit, so every open fails.
        Limit noFiles(RLIMIT_NOFILE, static_cast<rlim_t>(lowest));
        block(a.w, 2);
        block(a.w, 3);
        EXPECT_EQ(std::filesystem::file_size(dir.file("untitled.rec")), 1024u);  // needs no descriptor
    }
    // Back under the normal limit, this flush writes the held blocks 2 and 3 before block 4, in
    // order.
    block(a.w, 4);
    const Bytes disk = onDisk();
    ASSERT_EQ(disk.size(), 4096u);
    for (int b = 0; b < 4; ++b) EXPECT_EQ(Bytes(disk.begin() + b * 1024, disk.begin() + (b + 1) * 1024), Bytes(1024, b + 1));
    // A failure that passes shows no box.
    EXPECT_TRUE(a.platform.boxes.empty());
}

TEST_F(Writer, AWriteCutShortIsTakenBackSoTheFileStaysWholeBlocks) {
    block(a.w, 1);
    {
        // The file may grow by half a block only: the write stops there.
        ::signal(SIGXFSZ, SIG_IGN);
        // A soft limit of 1536 bytes stops the second block's write after 512 bytes; with SIGXFSZ
        // ignored, the write returns short instead of ending the process.
        Limit small(RLIMIT_FSIZE, 1024 + 512);
        block(a.w, 2);
        ::signal(SIGXFSZ, SIG_DFL);
    }
    // The half block was cut off again, leaving only the first whole block.
    EXPECT_EQ(onDisk(), Bytes(1024, 1));
    ASSERT_EQ(a.platform.boxes.size(), 1u);
    EXPECT_EQ(a.platform.boxes[0].title, "Record match");
    // The recording stops there for this match: no block after a gap.
    block(a.w, 3);
    endRecording(a.w);
    // Nothing written after the failure reaches the file, and no second box appears.
    EXPECT_EQ(onDisk(), Bytes(1024, 1));
    EXPECT_EQ(a.platform.boxes.size(), 1u);
}

TEST_F(Writer, APipeByTheRecordingsNameNeitherBlocksNorSwallowsTheMatch) {
    // A FIFO with no reader takes the recording's place.
    ASSERT_EQ(::mkfifo(dir.file("untitled.rec").c_str(), 0600), 0);
    block(a.w, 1);  // no reader: would wait for one for ever
    // The flush returns with one box naming the file instead of hanging.
    ASSERT_EQ(a.platform.boxes.size(), 1u);
    EXPECT_NE(a.platform.boxes[0].text.find("untitled.rec"), std::string::npos);
}

TEST_F(Writer, RemovalAtMatchStartIgnoresAMissingFile) {
    // With no file yet, removal does nothing and shows no box.
    removeRecording(a.w);
    endRecording(a.w);
    EXPECT_TRUE(std::filesystem::exists(dir.file("untitled.rec")));
    removeRecording(a.w);
    EXPECT_FALSE(std::filesystem::exists(dir.file("untitled.rec")));
    EXPECT_TRUE(a.platform.boxes.empty());
}

TEST_F(Writer, RemovalAtMatchStartLeavesFoldersAlone) {
    // A recording name that names a folder is not a recording: the folder
    // stays, even when it is empty. No name at all is the program's folder.
    const std::string home = dir.file("home");
    // Each case pairs a recording name with a folder that is created first and must survive
    // removeRecording; the names "" and home both stand for the program folder itself.
    struct Case {
        std::string name;
        std::string folder;  // must still exist afterwards
    } cases[] = {{"", home}, {"sub", home + "/sub"}, {"sub/", home + "/sub"}, {home, home}};
    a.w.folder = home;
    for (const auto& c : cases) {
        std::filesystem::create_directories(c.folder);
        a.w.recFileName = c.name;
        removeRecording(a.w);
        EXPECT_TRUE(std::filesystem::is_directory(c.folder)) << '"' << c.name << '"';
    }
}

TEST_F(Writer, ScaleForATinyArenaNeverReadsAsTheEndMark) {
    a.w.arenaWidth = 50;
    a.w.arenaHeight = 50;
    putRecordFrame(a.w);
    // On a 50 by 50 arena the header byte is 254, one below the 255 that marks the end.
    EXPECT_EQ(buffered()[0], 254);
}
