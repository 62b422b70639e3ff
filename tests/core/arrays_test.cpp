/*
 * Exercises the core arrays through their public calls and, for counts and sizes, through the
 * header in front of the elements. The fixture registers its own cell as the error handler, so a
 * refused call shows up as a number there. Calls that change a shape or length return the array to
 * go on with, and the tests drop the old handle for it. File tests write into a scratch folder
 * that is removed after each test, and the last ones feed raw bytes straight to the loader.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/arrays.h"
#include "core/core_internal.h"
#include "support/full_disk.h"

using namespace quillon::core;
namespace fs = std::filesystem;

namespace {

class ArrayTest : public ::testing::Test {
protected:
    void SetUp() override {
        cell = 0;
        RegisterErrorHandler(&cell);
        // The process id keeps test programs that run at the same time out of each other's folder.
        folder = fs::temp_directory_path() / ("quillon-arrays-" + std::to_string(getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override {
        // The handler is unset while the cell still exists, because the cell dies with the fixture
        // object.
        RegisterErrorHandler(nullptr);
        fs::remove_all(folder);
    }
    std::string File(const char* name) { return (folder / name).string(); }
    // The array is a table of element pointers, so the reference leads into element storage. Take
    // it afresh after any call that returns an array.
    static std::int32_t& At(QuillonArray a, int i) { return *static_cast<std::int32_t*>(a[i]); }
    std::int32_t cell = 0;
    fs::path folder;
};

// A type code is the element size times ten plus the kind, so 40 is size 4, kind 0, and 81 is size
// 8, kind 1.
constexpr std::int32_t kIntegers = 4 * 10 + 0;  // four-byte elements of kind 0
// The tests copy a whole char pointer in and out of each text element, so its slot must have room
// for one whatever size the code gives.
constexpr std::int32_t kTexts = 4 * 10 + 2;

TEST_F(ArrayTest, CountsAndCursor) {
    // Dimensions are highest indices, not counts: 9 gives the elements 0 to 9.
    QuillonArray a = ShapeArray(nullptr, kIntegers, 9);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(HeaderOf(a)->count, 10u);
    EXPECT_EQ(GetArrayHighestIndex(a), 9);
    // The cursor may stand one step outside either end, at -1 or at the count, and is invalid
    // there.
    RetreatArrayCursor(a);
    EXPECT_EQ(GetArrayCursor(a), -1);
    EXPECT_EQ(IsArrayCursorValid(a), 0);
    MoveArrayCursorToEnd(a);
    EXPECT_EQ(GetArrayCursor(a), 9);
    // From 9 the first step reaches 10 and the second stays there.
    AdvanceArrayCursor(a);
    AdvanceArrayCursor(a);
    EXPECT_EQ(GetArrayCursor(a), 10);  // at most the count
    EXPECT_EQ(IsArrayCursorValid(a), 0);
    RewindArrayCursor(a);
    EXPECT_EQ(IsArrayCursorValid(a), 1);
    // Null answers 0, the same as an array of one element, while an emptied array answers -1.
    EXPECT_EQ(GetArrayHighestIndex(nullptr), 0);
    // 2 and 3 make 3 x 4 = 12 elements and the 5 is ignored. The sizes are running products, so
    // sizes[1] is already 12.
    QuillonArray grid = ShapeArray(nullptr, kIntegers, 2, 3, 0, 5);  // a later 0 ends the dimensions
    EXPECT_EQ(HeaderOf(grid)->count, 12u);
    EXPECT_EQ(HeaderOf(grid)->sizes[1], 12u);
    EXPECT_EQ(HeaderOf(grid)->sizes[2], 0u);
    // 65536 cubed is 2 to the 48th, which would wrap to a count of 0 in 32 bits. Null is returned
    // instead.
    EXPECT_EQ(ShapeArray(nullptr, kIntegers, 65535, 65535, 65535), nullptr);  // more than 32 bits of elements
    ReleaseArray(a);
    ReleaseArray(grid);
}

TEST_F(ArrayTest, ListOperations) {
    QuillonArray a = ShapeArray(nullptr, kIntegers, 2);
    for (int i = 0; i < 3; ++i) At(a, i) = 10 + i;
    // Takes 12 off the end of 10, 11, 12 and puts the cursor on the new last element.
    a = PopElement(a);
    EXPECT_EQ(GetArrayHighestIndex(a), 1);
    EXPECT_EQ(GetArrayCursor(a), 1);
    a = PushElement(a);
    At(a, 2) = 99;
    EXPECT_EQ(GetArrayCursor(a), 2);
    // The old elements move up by two, giving room for 1, 2 before 10, 11, 99.
    a = PrependElements(a, 2);
    EXPECT_EQ(GetArrayCursor(a), 0);
    At(a, 0) = 1;
    At(a, 1) = 2;
    // The new element takes index 3 itself, so 11 moves from 3 to 4.
    a = InsertElementAt(a, 3);
    At(a, 3) = 50;
    EXPECT_EQ(GetArrayCursor(a), 3);
    std::vector<int> order;
    for (int i = 0; i <= GetArrayHighestIndex(a); ++i) order.push_back(At(a, i));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 10, 50, 11, 99}));
    // Dequeuing drops the 1 at the front, which brings 50 down to index 2 for the removal that
    // follows.
    a = DequeueElement(a);
    a = RemoveElementAt(a, 2);
    order.clear();
    for (int i = 0; i <= GetArrayHighestIndex(a); ++i) order.push_back(At(a, i));
    EXPECT_EQ(order, (std::vector<int>{2, 10, 11, 99}));
    a = AppendElements(a, 0);  // counts as one
    EXPECT_EQ(GetArrayHighestIndex(a), 4);
    EXPECT_EQ(At(a, 4), 0);
    EXPECT_EQ(cell, 0);
    // The highest index is 4, so 7 is out of range and raises 52. The cell is then cleared by
    // hand, so that the second 52 can only come from the insertion.
    a = RemoveElementAt(a, 7);
    EXPECT_EQ(cell, 52);
    cell = 0;
    a = InsertElementAt(a, -1);
    EXPECT_EQ(cell, 52);
    // Clearing keeps the array itself usable: it can still be popped and enqueued to afterwards.
    ClearArray(a);
    EXPECT_EQ(GetArrayHighestIndex(a), -1);
    a = PopElement(a);  // empty: nothing to remove
    EXPECT_EQ(GetArrayHighestIndex(a), -1);
    a = EnqueueElement(a);
    EXPECT_EQ(GetArrayHighestIndex(a), 0);
    ReleaseArray(a);
}

// A refused operation returns the handle it was given, with all 3 x 3 = 9 elements in place.
TEST_F(ArrayTest, ListOperationsRefuseTwoDimensions) {
    QuillonArray grid = ShapeArray(nullptr, kIntegers, 2, 2);
    QuillonArray same = EnqueueElement(grid);
    EXPECT_EQ(same, grid);
    EXPECT_EQ(cell, 55);
    EXPECT_EQ(GetArrayHighestIndex(grid), 8);
    ReleaseArray(grid);
}

TEST_F(ArrayTest, ReshapingKeepsElementsThatExistInBothShapes) {
    QuillonArray grid = ShapeArray(nullptr, kIntegers, 2, 1);  // 3 x 2
    for (int i = 0; i < 6; ++i) At(grid, i) = i + 1;
    // A row grows from 3 to 4 elements, so a plain copy would misplace the second row. Value 6 at
    // (2, 1) moves from index 2 + 3 = 5 to 2 + 4 = 6, and the new column at index 3 starts at
    // zero.
    QuillonArray wider = ShapeArray(grid, kIntegers, 3, 2);  // 4 x 3
    ASSERT_EQ(HeaderOf(wider)->count, 12u);
    // (x, y) of the old grid sits at x + 4 y now.
    EXPECT_EQ(At(wider, 0), 1);
    EXPECT_EQ(At(wider, 2), 3);
    EXPECT_EQ(At(wider, 3), 0);
    EXPECT_EQ(At(wider, 4), 4);
    EXPECT_EQ(At(wider, 6), 6);
    QuillonArray other = ShapeArray(wider, 8 * 10 + 1, 5);  // another kind: unchanged
    EXPECT_EQ(other, wider);
    // Only (0, 0) and (1, 0) exist in both shapes, which leaves 1 and 2. Just this last handle is
    // released, since the earlier ones were given up to the reshaping.
    QuillonArray line = ShapeArray(wider, kIntegers, 1);
    EXPECT_EQ(HeaderOf(line)->count, 2u);
    EXPECT_EQ(At(line, 1), 2);
    ReleaseArray(line);
}

TEST_F(ArrayTest, TextArrayFileBytes) {
    QuillonArray texts = ShapeArray(nullptr, kTexts, 2);
    const char* values[3] = {"a", "", "b"};
    for (int i = 0; i < 3; ++i) {
        // The array holds only the pointer. The texts remain the test's to free, before the array
        // goes.
        char* copy = strdup(values[i]);
        std::memcpy(texts[i], &copy, sizeof copy);
    }
    WriteArrayFile(File("texts.txt").c_str(), texts);
    std::ifstream in(File("texts.txt"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, std::string("a\r\n\r\nb\r\n"));

    // One element more than the file has lines, to show that the last one stays null.
    QuillonArray loaded = ShapeArray(nullptr, kTexts, 3);
    ReadArrayFile(File("texts.txt").c_str(), loaded);
    const char* expected[4] = {"a", "", "b", nullptr};
    for (int i = 0; i < 4; ++i) {
        char* text = nullptr;
        std::memcpy(&text, loaded[i], sizeof text);
        if (expected[i]) {
            EXPECT_STREQ(text, expected[i]);
        } else {
            EXPECT_EQ(text, nullptr);
        }
        std::free(text);
    }
    for (int i = 0; i < 3; ++i) {
        char* text = nullptr;
        std::memcpy(&text, texts[i], sizeof text);
        std::free(text);
    }
    ReleaseArray(texts);
    ReleaseArray(loaded);
}

TEST_F(ArrayTest, BinaryArrayFilesRoundTripAndRefuseOtherShapes) {
    QuillonArray a = ShapeArray(nullptr, kIntegers, 4);
    for (int i = 0; i < 5; ++i) At(a, i) = i * i - 3;
    WriteArrayFile(File("numbers.dat").c_str(), a);
    QuillonArray b = ShapeArray(nullptr, kIntegers, 4);
    ReadArrayFile(File("numbers.dat").c_str(), b);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(At(b, i), i * i - 3);

    QuillonArray longer = ShapeArray(nullptr, kIntegers, 5);
    // A marker value that shows whether a refused load touched the array.
    At(longer, 0) = 77;
    ReadArrayFile(File("numbers.dat").c_str(), longer);  // another count: unchanged, no error
    EXPECT_EQ(At(longer, 0), 77);
    QuillonArray floats = ShapeArray(nullptr, 4 * 10 + 1, 4);
    *static_cast<float*>(floats[0]) = 1.5f;
    ReadArrayFile(File("numbers.dat").c_str(), floats);  // another kind
    EXPECT_EQ(*static_cast<float*>(floats[0]), 1.5f);
    EXPECT_EQ(cell, 0);

    ReadArrayFile(File("missing.dat").c_str(), b);
    EXPECT_EQ(cell, 105);
    // A name past 4095 characters whose first 4095 name numbers.dat is refused, not cut.
    std::size_t padding = 4095 - folder.string().size() - 1 - std::string("numbers.dat").size();
    // Doubled slashes and "./" lengthen a path without changing what it names. An odd padding
    // takes one extra slash and the rest goes in pairs, so the name comes to exactly 4095
    // characters.
    std::string longName = folder.string() + "/" + (padding % 2 ? "/" : "");
    for (std::size_t i = 0; i < padding / 2; ++i) longName += "./";
    longName += "numbers.dat";
    ASSERT_EQ(longName.size(), 4095u);
    QuillonArray other = ShapeArray(nullptr, kIntegers, 4);
    cell = 0;
    ReadArrayFile((longName + ".another").c_str(), other);
    EXPECT_EQ(cell, 105);
    // Reading numbers.dat would have put 1 * 1 - 3 = -2 here.
    EXPECT_EQ(At(other, 1), 0) << "the cut name's file was read";
    ReleaseArray(other);
    WriteArrayFile((folder / "no" / "such" / "folder.dat").c_str(), b);
    EXPECT_EQ(cell, 104);
    // An array of kind 9 can be shaped, but writing it raises 54.
    QuillonArray kind9 = ShapeArray(nullptr, 4 * 10 + 9, 1);
    WriteArrayFile(File("x").c_str(), kind9);
    EXPECT_EQ(cell, 54);
    for (QuillonArray x : {a, b, longer, floats, kind9}) ReleaseArray(x);
}

// On a full disk, rewriting an array file raises the write error and leaves the old file.
TEST_F(ArrayTest, AFullDiskLeavesTheOldArrayFile) {
    QuillonArray a = ShapeArray(nullptr, kIntegers, 999);
    std::string why;
    std::optional<std::string> report = quillon::testing::OnAFullDisk(
        [](const fs::path& disk) { std::ofstream(disk / "numbers.dat") << "the old file"; },
        [&](const fs::path& disk) {
            WriteArrayFile((disk / "numbers.dat").c_str(), a);
            std::ifstream in(disk / "numbers.dat", std::ios::binary);
            std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            std::size_t files = 0;
            // Counting the files catches a partly written extra file left beside the old one.
            for (const auto& entry : fs::directory_iterator(disk)) files += entry.is_regular_file();
            if (kept != "the old file") kept = "another file of " + std::to_string(kept.size()) + " bytes";
            return "error " + std::to_string(cell) + ", " + kept + ", " + std::to_string(files) + " files";
        },
        &why);
    // Released before the skip, which returns from the test at once.
    ReleaseArray(a);
    if (!report) GTEST_SKIP() << why;
    EXPECT_EQ(*report, "error 104, the old file, 2 files");  // the old file and the filler
}

TEST_F(ArrayTest, LoadingNeverWritesOutsideTheArray) {
    QuillonArray a = ShapeArray(nullptr, kIntegers, 1);
    // kind 0, count 2, then records for index 5 (skipped), 1, and a cut-off record.
    std::vector<std::uint8_t> bytes = {0, 0, 0, 0, 2, 0, 0, 0, 5, 0, 0, 0, 9, 9, 9, 9,
                                       1, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 1, 2};
    // The third record has only two of its four value bytes, so element 0 stays zero. Skipped and
    // cut-off records do not make the load fail.
    ASSERT_TRUE(LoadArrayBytes(a, bytes.data(), bytes.size()));
    EXPECT_EQ(At(a, 0), 0);
    EXPECT_EQ(At(a, 1), 7);
    // A game that wrote over its table cannot aim a load elsewhere.
    std::int32_t outside = 0;
    // The table entry now points outside the array, yet the load must put its 7 in the array's own
    // storage.
    a[1] = &outside;
    ASSERT_TRUE(LoadArrayBytes(a, bytes.data(), bytes.size()));
    EXPECT_EQ(outside, 0);
    ReleaseArray(a);

    QuillonArray texts = ShapeArray(nullptr, kTexts, 1);
    // A text without any line end, long enough to show that a line is not cut to a fixed buffer.
    std::string longText(100000, 'x');
    ASSERT_TRUE(LoadArrayBytes(texts, reinterpret_cast<const std::uint8_t*>(longText.data()), longText.size()));
    char* text = nullptr;
    std::memcpy(&text, texts[0], sizeof text);
    EXPECT_EQ(std::strlen(text), 100000u);
    std::free(text);
    ReleaseArray(texts);
}

}  // namespace
