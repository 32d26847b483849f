/*
 * Checks the settings file that readSettings loads into a World and writeSettings writes from one,
 * byte by byte: a two-byte pair per rule at the head with true stored as −1, scoring mode at byte
 * 16, width and height as four little-endian bytes at 20 and 24, game count at 28 and animation
 * delay at 32 through 35, 50 bytes in all. The fixture gives each test a temporary folder and raw
 * access to the file's bytes. The tests cover a missing file, round trips, longer and shorter
 * files, out-of-range values and the rule table behind the head pairs.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/rule_table.h"
#include "engine/settings.h"
#include "engine/world.h"
#include "support/temp_folder.h"

using namespace gorvik;
namespace fs = std::filesystem;

namespace {

struct SettingsFile : ::testing::Test {
    gorvik::test::TempFolder dir;
    fs::path path = dir.path / "gorvik.ini";
    // The whole file as raw bytes, read in binary mode so nothing is translated.
    std::vector<uint8_t> bytes() const {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Replaces the file with exactly the given bytes, truncating any longer content.
    void put(const std::vector<uint8_t>& b) const {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
};

}  // namespace

TEST_F(SettingsFile, MissingFileGivesTheDefaultsAndWritesTheKnownFiftyBytes) {
    World w;
    // Zeroed first so that the expected values can only come from readSettings filling in
    // defaults.
    w.arenaWidth = w.arenaHeight = w.gameCount = 0;  // as if nothing had been set
    readSettings(w, path.string());
    EXPECT_EQ(w.arenaWidth, 800);
    EXPECT_EQ(w.arenaHeight, 800);
    EXPECT_EQ(w.gameCount, 10);
    EXPECT_EQ(w.animDelay, 0);
    EXPECT_EQ(w.scoringMode, 0);
    EXPECT_FALSE(w.ruleNoComm || w.logMatch || w.recordMatch || w.boldRobots);

    ASSERT_TRUE(writeSettings(w, path.string()));
    // Everything else in the defaults is zero; 800 is 0x0320, stored low byte first.
    std::vector<uint8_t> expected(50, 0);
    expected[20] = 0x20, expected[21] = 0x03;  // 800
    expected[24] = 0x20, expected[25] = 0x03;  // 800
    expected[28] = 0x0A;                       // 10
    EXPECT_EQ(bytes(), expected);
}

TEST_F(SettingsFile, EveryFieldRoundTripsWithBooleansAsMinusOne) {
    World a;
    a.ruleForceLockAll = a.ruleNoShields = a.ruleFileRestrict = true;
    a.scoringMode = 2;
    a.arenaWidth = 1200;
    a.arenaHeight = 600;
    a.gameCount = 7;
    a.animDelay = -1;
    a.logMatch = a.recordMatch = a.boldRobots = true;
    ASSERT_TRUE(writeSettings(a, path.string()));
    const auto b = bytes();
    ASSERT_EQ(b.size(), 50u);
    // Bytes 0 and 1 hold the first rule, force lock all, as 0xFFFF; the second rule, off, is
    // 0x0000.
    EXPECT_EQ(b[0], 0xFF);
    EXPECT_EQ(b[1], 0xFF);
    EXPECT_EQ(b[2], 0x00);
    EXPECT_EQ(b[32], 0xFF);  // animDelay -1, little-endian
    EXPECT_EQ(b[35], 0xFF);

    World c;
    readSettings(c, path.string());
    EXPECT_TRUE(c.ruleForceLockAll && c.ruleNoShields && c.ruleFileRestrict);
    EXPECT_FALSE(c.ruleNoRecharge || c.ruleNoComm);
    EXPECT_EQ(c.scoringMode, 2);
    EXPECT_EQ(c.arenaWidth, 1200);
    EXPECT_EQ(c.arenaHeight, 600);
    EXPECT_EQ(c.gameCount, 7);
    EXPECT_EQ(c.animDelay, -1);
    EXPECT_TRUE(c.logMatch && c.recordMatch && c.boldRobots);
    EXPECT_FALSE(c.broadcastLog || c.allowUnsafe);
}

TEST_F(SettingsFile, ALongerOldFileKeepsItsTailAndAShortFileReadsWhatItHas) {
    put(std::vector<uint8_t>(60, 0xAB));
    World w;
    ASSERT_TRUE(writeSettings(w, path.string()));
    const auto b = bytes();
    ASSERT_EQ(b.size(), 60u);
    EXPECT_EQ(b[50], 0xAB);
    EXPECT_EQ(b[59], 0xAB);

    // 24 bytes: the rules, the scoring mode and the width; the height is missing.
    std::vector<uint8_t> shortFile(24, 0);
    // Bytes 6 and 7 are the fourth rule's pair.
    shortFile[6] = shortFile[7] = 0xFF;  // ruleNoComm
    shortFile[20] = 0x2C, shortFile[21] = 0x01;  // width 300
    put(shortFile);
    World r;
    readSettings(r, path.string());
    EXPECT_TRUE(r.ruleNoComm);
    EXPECT_EQ(r.arenaWidth, 300);
    EXPECT_EQ(r.arenaHeight, 300);  // the file does not say: square, not a height of 0
    // The game count lies beyond the file's end and comes out 0 here, not the 10 a missing file
    // gets.
    EXPECT_EQ(r.gameCount, 0);
}

TEST_F(SettingsFile, OutOfRangeValuesFromOtherWritersAreBroughtIntoRange) {
    // Only −1 is ever written for true, but 1 also reads as set; scoring mode 9 falls back to 0
    // and a delay of −10 is raised to −1.
    std::vector<uint8_t> b(50, 0);
    b[0] = 1;                                    // a boolean other than -1
    b[16] = 9;                                   // scoring mode 9
    b[20] = 0x20, b[21] = 0x03;                  // width 800
    b[32] = 0xF6, b[33] = b[34] = b[35] = 0xFF;  // animDelay -10
    put(b);
    World w;
    readSettings(w, path.string());
    EXPECT_TRUE(w.ruleForceLockAll);
    EXPECT_EQ(w.scoringMode, 0);
    EXPECT_EQ(w.animDelay, -1);
}

TEST_F(SettingsFile, ArenaSizesFromOtherWritersAreBroughtIntoTheDialogsRange) {
    // Sizes are brought into 100 … 30000, except that a height of exactly 0 takes the width: 1200
    // × 0 reads as 1200 × 1200 while 800 × −1 reads as 800 × 100.
    struct Case {
        int32_t width, height, wantWidth, wantHeight;
    } cases[] = {
        {1200, 600, 1200, 600},       {1200, 0, 1200, 1200},    {50, 40000, 100, 30000},
        {-5, 800, 100, 800},          {800, -1, 800, 100},      {INT32_MAX, INT32_MIN, 30000, 100},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> b(50, 0);
        // Width and height are written low byte first from their unsigned bit patterns, so
        // negative values land as two's complement.
        for (int k = 0; k < 4; ++k) {
            b[size_t(20 + k)] = uint8_t(uint32_t(c.width) >> (8 * k));
            b[size_t(24 + k)] = uint8_t(uint32_t(c.height) >> (8 * k));
        }
        put(b);
        World w;
        readSettings(w, path.string());
        EXPECT_EQ(w.arenaWidth, c.wantWidth) << c.width << "x" << c.height;
        EXPECT_EQ(w.arenaHeight, c.wantHeight) << c.width << "x" << c.height;
    }
}

// Each rule of the table owns its two bytes at the head of the file, in table
// order, and reads back into its own field only.
TEST_F(SettingsFile, EachRuleOwnsItsTwoBytesInTableOrder) {
    for (size_t i = 0; i < rules.size(); ++i) {
        SCOPED_TRACE(rules[i].option);
        World a;
        // Sets just this row's field through the table's member pointer.
        a.*rules[i].field = true;
        ASSERT_TRUE(writeSettings(a, path.string()));
        const std::vector<uint8_t> b = bytes();
        ASSERT_EQ(b.size(), static_cast<size_t>(settingsFileSize));
        // Rules among the first settingsFileRules sit at byte 2 × i; any later rule is written
        // after byte 50, and the file is expected to be settingsFileSize bytes long.
        const size_t at = i < settingsFileRules ? 2 * i : 50 + 2 * (i - settingsFileRules);
        for (size_t k = 0; k < settingsFileRules; ++k)
            EXPECT_EQ(b[2 * k] | b[2 * k + 1] << 8, k == i ? 0xFFFF : 0) << "rule byte pair " << k;
        EXPECT_EQ(b[at], 0xFF);
        World r;
        readSettings(r, path.string());
        for (size_t k = 0; k < rules.size(); ++k) EXPECT_EQ(r.*rules[k].field, k == i) << rules[k].option;
    }
}

TEST(RuleTable, NamesAreFoundExactlyAndNoFieldIsSharedByTwoRows) {
    for (size_t i = 0; i < rules.size(); ++i) {
        // findRule must return this very row of the table.
        EXPECT_EQ(findRule(rules[i].option), &rules[i]);
        for (size_t k = i + 1; k < rules.size(); ++k) {
            EXPECT_NE(rules[i].field, rules[k].field) << rules[i].option << " " << rules[k].option;
            EXPECT_STRNE(rules[i].option, rules[k].option);
            EXPECT_STRNE(rules[i].box, rules[k].box);
        }
    }
    // Matching is exact: a change of case, a trailing space, a missing hyphen or a bare prefix all
    // fail.
    for (const char* unknown : {"", "No-Comm", "no-comm ", "nocomm", "no"}) EXPECT_EQ(findRule(unknown), nullptr) << unknown;
    EXPECT_EQ(ruleNames(), "force-lock-all, no-recharge, no-shields, no-comm, no-transfer, no-firing, front-armor, "
                           "file-restrict");
}
