/*
 * Pins the edge cases of the public maths, random, time, data-list and command-line functions. No
 * fixture is used, so the tests set the global state themselves: a seed before drawing numbers, a
 * data list before reading it. Returned texts are heap blocks that the caller frees; ReadDataText
 * is given the previous text and returns the current one, so only the last is freed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "quillon/core.h"

namespace {

TEST(Maths, WrapAngle) {
    struct Case {
        // The range includes 0 but not 360. Whole turns are added or taken away: 725.5 - 2 * 360 =
        // 5.5 and -725.5 + 3 * 360 = 354.5.
        float angle, expected;
    } cases[] = {{-30, 330}, {725.5f, 5.5f}, {360, 0}, {0, 0}, {-360, 0}, {-725.5f, 354.5f}, {359.5f, 359.5f}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(WrapAngle(c.angle), c.expected) << c.angle;
    // Neighbouring floats near 1e30 lie far more than 360 apart, so taking away one turn leaves
    // the value unchanged.
    EXPECT_EQ(WrapAngle(1e30f), 0.0f);     // never comes into range in 10000 steps
    EXPECT_EQ(WrapAngle(NAN), 0.0f);
}

TEST(Maths, EaseAngleGoesTheShortWayRound) {
    struct Case {
        float destination, current, speed, expected;
    } cases[] = {{10, 350, 2, 0}, {350, 10, 2, 0}, {90, 0, 2, 45}, {0, 90, 0.5f, 0}, {180, 0, 1, 180}};
    for (const Case& c : cases) {
        // The small offset keeps a result just below 0 or 360 from wrapping to 359.99 and missing
        // an expected 0.
        EXPECT_NEAR(WrapAngle(EaseAngle(c.destination, c.current, c.speed) + 0.0001f), c.expected + 0.0001f, 1e-3)
            << c.destination << " from " << c.current;
    }
}

TEST(Maths, EaseValue) {
    EXPECT_FLOAT_EQ(EaseValue(100, 0, 0.5f), 100);  // speeds below 1 count as 1
    EXPECT_FLOAT_EQ(EaseValue(100, 0, 4), 25);
    // The step is the remaining distance divided by the speed: 10 + (-10 - 10) / 2 = 0.
    EXPECT_FLOAT_EQ(EaseValue(-10, 10, 2), 0);
}

TEST(Maths, DegreesUseTheSinglePrecisionConstant) {
    // The rounded conversion factor misses a quarter turn slightly, so a tiny remainder is
    // expected instead of an exact zero.
    EXPECT_NE(CosDegrees(90), 0.0f);
    EXPECT_NEAR(CosDegrees(90), 0.0f, 1e-6);
    EXPECT_FLOAT_EQ(SinDegrees(90), 1.0f);
    EXPECT_FLOAT_EQ(ArcTan2Degrees(1, 1), 45.0f);
    EXPECT_FLOAT_EQ(StepX(0, 90, 10), 10);
    EXPECT_FLOAT_EQ(StepY(0, 90, 10), -10);
    EXPECT_FLOAT_EQ(StepZ(0, 0, 10), 10);
    EXPECT_EQ(TruncateToInteger(-2.9f), -2);
    EXPECT_EQ(TruncateToInteger(3e10f), 2147483647);  // beyond the range it saturates
    EXPECT_EQ(TruncateToInteger(NAN), 0);
    EXPECT_FLOAT_EQ(RoundUp(1.2f), 2);
    EXPECT_FLOAT_EQ(RoundDown(-1.2f), -2);
}

TEST(Random, BoundsAndSeeding) {
    EXPECT_EQ(RandomInteger(0), 0);
    EXPECT_EQ(RandomInteger(-5), 0);
    SeedRandom(42);
    std::vector<int> first;
    // Both ends are allowed results, so a bound of 1 may give 0 or 1.
    for (int n : {1, 10, 11, 101, 1001, 100000}) {
        for (int i = 0; i < 200; ++i) {
            int r = RandomInteger(n);
            ASSERT_GE(r, 0);
            ASSERT_LE(r, n);
            first.push_back(r);
        }
    }
    SeedRandom(42);
    std::vector<int> again;
    // The bounds must come in the same order as before, since the number of values drawn can
    // depend on the bound.
    for (int n : {1, 10, 11, 101, 1001, 100000}) {
        for (int i = 0; i < 200; ++i) again.push_back(RandomInteger(n));
    }
    EXPECT_EQ(first, again);
    // The 15-bit generator: seed 1 gives 41, then 18467; up to 10 one value is drawn.
    SeedRandom(1);
    // The remainder is taken by n + 1 so that n itself can come up: 41 % 11 = 8 and 18467 % 11 =
    // 9.
    EXPECT_EQ(RandomInteger(10), 41 % 11);
    EXPECT_EQ(RandomInteger(10), 18467 % 11);
}

TEST(Time, TextsHaveTheirShapes) {
    char* date = GetDateText();
    char* time = GetTimeText();
    ASSERT_EQ(std::strlen(date), 8u);
    EXPECT_EQ(date[2], '/');
    EXPECT_EQ(date[5], '/');
    ASSERT_EQ(std::strlen(time), 8u);
    EXPECT_EQ(time[2], ':');
    std::free(date);
    std::free(time);
    std::uint32_t before = GetMilliseconds();
    std::uint32_t after = GetMilliseconds();
    EXPECT_LT(after - before, 1000u);
}

// Data items as a game's compiler lays them out.
std::vector<std::uint8_t> DataList(const std::vector<std::pair<int, double>>& numbers, const char* text) {
    // An item holds its kind in byte 0 and its payload from byte 2, either a double or the text's
    // address. Only the address is stored, so the text must outlive the list.
    std::vector<std::uint8_t> list;
    for (auto [kind, value] : numbers) {
        std::uint8_t item[kDataItemSize] = {static_cast<std::uint8_t>(kind)};
        // Offset 2 is not aligned for a double or a pointer, hence the byte copy.
        if (kind == 1) std::memcpy(item + 2, &value, 8);
        if (kind == 2) std::memcpy(item + 2, &text, sizeof text);
        list.insert(list.end(), item, item + kDataItemSize);
    }
    return list;
}

TEST(DataList, ReadsInOrderAndSkipsItemsOfTheWrongKind) {
    SetDataList(nullptr, nullptr);
    EXPECT_EQ(ReadDataInteger(), 0);
    char* text = ReadDataText(nullptr);
    EXPECT_STREQ(text, "");

    auto list = DataList({{1, 3.75}, {2, 0}, {1, 7}}, "abc");
    SetDataList(list.data(), list.data() + list.size());
    EXPECT_EQ(ReadDataInteger(), 3);
    EXPECT_EQ(ReadDataInteger(), 0);  // the text is skipped
    text = ReadDataText(text);
    EXPECT_STREQ(text, "");            // the number 7 is skipped
    // All three items are used up here, and reads past the end give 0 or an empty text.
    EXPECT_EQ(ReadDataInteger(), 0);
    text = ReadDataText(text);
    EXPECT_STREQ(text, "");
    RestoreData();
    EXPECT_FLOAT_EQ(ReadDataFloat(), 3.75f);
    text = ReadDataText(text);
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(ReadDataInteger64(), 7);
    // A null position means the start of the list, so the next read finds 3.75 again and cuts it
    // to 3.
    RestoreDataAt(nullptr);
    EXPECT_EQ(ReadDataInteger8(), 3);
    RestoreDataAt(list.data() + 2 * kDataItemSize);
    EXPECT_EQ(ReadDataInteger16(), 7);
    std::free(text);
}

TEST(CommandLine, EmptyUntilSet) {
    char* before = GetCommandLineText();
    EXPECT_STREQ(before, "");
    SetCommandLineText("-level 3");
    char* after = GetCommandLineText();
    EXPECT_STREQ(after, "-level 3");
    std::free(before);
    std::free(after);
    SetCommandLineText(nullptr);
}

}  // namespace
