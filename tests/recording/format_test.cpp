#include <gtest/gtest.h>

#include "recording/format.h"

using namespace gorvik;

TEST(RecordFormat, ScaleByteRoundsHalfToEvenAndNeverEndsTheStream) {
    struct Case {
        int32_t width;
        int scale;
    } cases[] = {{800, 22}, {2048, 8}, {100, 174}, {30000, 1}, {69, 252}, {68, 254},
                 {1, 254},  {0, 254},  {-5, 254}, {17408 * 2, 0}, {17408 / 3, 3}, {1024, 17}};
    for (auto c : cases) EXPECT_EQ(rec::scaleByte(c.width), c.scale) << c.width;
}

TEST(RecordFormat, PositionBytesSpanTheArena) {
    struct Case {
        int32_t fixed, extent;
        int byte;
    } cases[] = {{0, 800, 0},           {800 * 65536, 800, 255}, {-65536, 800, 0},    {400 * 65536, 800, 127},
                 {900 * 65536, 800, 255}, {2147483647, 100, 255}, {-2147483647, 100, 0}, {65536, 0, 0}};
    for (auto c : cases) EXPECT_EQ(rec::positionByte(c.fixed, c.extent), c.byte) << c.fixed << "/" << c.extent;
}

TEST(RecordFormat, AngleBytesAre256ToATurn) {
    struct Case {
        int32_t deg;
        int byte;
    } cases[] = {{0, 0}, {1, 1}, {45, 32}, {90, 64}, {180, 128}, {359, 255}, {2, 1}, {3, 2}};
    for (auto c : cases) EXPECT_EQ(rec::angleByte(c.deg), c.byte) << c.deg;
    for (int d = 0; d < 360; ++d) {
        EXPECT_GE(rec::angleByte(d), 0);
        EXPECT_LE(rec::angleByte(d), 255);
    }
}

TEST(RecordFormat, TextBytesStayAboveZero) {
    EXPECT_EQ(rec::textByte(0), 32);
    EXPECT_EQ(rec::textByte('a'), 97);
    EXPECT_EQ(rec::textByte(255), 255);
    EXPECT_EQ(rec::textByte(1), 1);
}

TEST(RecordFormat, ViewerSizesFromTheScale) {
    EXPECT_EQ(rec::robotRadius(22), 5);
    EXPECT_EQ(rec::gunLength(22), 5);
    EXPECT_EQ(rec::radarLength(22), 2);
    EXPECT_EQ(rec::missileRadius(22), 1);
    EXPECT_EQ(rec::robotRadius(1), 1);
    EXPECT_EQ(rec::robotRadius(174), 43);
}
