// The kernel's memory figures: the meminfo parser over whole, short and malformed texts, and
// the system's own figures.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/window/window.h"
#include "quillon/system.h"

namespace {

using quillon::platform::MemoryFigures;
using quillon::platform::ParseMemoryInfo;

// The two fields are judged separately: a fault in one leaves it unset without spoiling the other.
// A value counts only with its digits and its whole unit.
TEST(MemoryFiguresTest, TheParserTakesWholeFieldsOnly) {
    struct Case {
        const char* what;
        std::string text;
        std::optional<std::uint64_t> total, available;
    };
    const Case cases[] = {
        {"both", "MemTotal:        1573376 kB\nMemFree:  5 kB\nMemAvailable:    1048577 kB\n", 1573376, 1048577},
        {"no MemAvailable", "MemTotal: 2048 kB\nMemFree: 1024 kB\n", 2048, std::nullopt},
        {"a value without its unit", "MemTotal: 2048\nMemAvailable: 1024 kB\n", std::nullopt, 1024},
        {"a truncated line", "MemTotal: 2048 kB\nMemAvailable: 10", 2048, std::nullopt},
        {"a truncated unit", "MemTotal: 2048 k", std::nullopt, std::nullopt},
        {"a name that only begins the same", "MemTotalX: 5 kB\nMemAvailableY: 6 kB\n", std::nullopt, std::nullopt},
        {"no digits", "MemTotal: kB\n", std::nullopt, std::nullopt},
        {"empty", "", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        MemoryFigures figures = ParseMemoryInfo(c.text);
        EXPECT_EQ(figures.totalKB, c.total) << c.what;
        EXPECT_EQ(figures.availableKB, c.available) << c.what;
    }
    // 1536.5 MB and 1024.001 MB round up.
    MemoryFigures figures = ParseMemoryInfo(cases[0].text);
    EXPECT_EQ(quillon::platform::MegabytesRoundedUp(figures.totalKB), 1537);
    EXPECT_EQ(quillon::platform::MegabytesRoundedUp(figures.availableKB), 1025);
    // An unset figure becomes 0, so callers of the megabyte functions get a number in either case.
    EXPECT_EQ(quillon::platform::MegabytesRoundedUp(std::nullopt), 0);
    // A view that stops inside a line is never read past.
    std::string text = "MemTotal: 2048 kB\n";
    // The first 14 characters end right after "2048", yet " kB" still follows in the memory behind
    // the view. A parser that ran past the view's end would find the unit there and report 2048.
    EXPECT_EQ(ParseMemoryInfo(std::string_view(text).substr(0, 14)).totalKB, std::nullopt);
}

TEST(MemoryFiguresTest, TheMachinesFiguresRoundUpToMegabytes) {
    std::ifstream file("/proc/meminfo");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // If the file cannot be opened the text is empty and the total stays unset, so the assertion
    // below stops the test before the value is dereferenced.
    MemoryFigures figures = ParseMemoryInfo(text);
    ASSERT_TRUE(figures.totalKB.has_value());
    // Adding 1023 before the integer division rounds up: 1025 kB gives 2048 / 1024 = 2.
    EXPECT_EQ(GetPhysicalMemoryMB(), static_cast<std::int32_t>((*figures.totalKB + 1023) / 1024));
    // Available memory changes from one moment to the next, so it is only held between zero and
    // the total, not compared with the text read above.
    std::int32_t available = GetFreePhysicalMemoryMB();
    EXPECT_GT(available, 0);
    EXPECT_LE(available, GetPhysicalMemoryMB());
}

}  // namespace
