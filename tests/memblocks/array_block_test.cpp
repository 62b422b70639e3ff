// Arrays through blocks: items in index order, blocks replaced without a leak, partial blocks,
// and text arrays left alone.
#include <gtest/gtest.h>

#include "block_fixture.h"
#include "core/core_fixture.h"
#include "quillon/core.h"

namespace {

constexpr std::int32_t kIntegers = 4 * 10 + 0;
constexpr std::int32_t kTexts = 4 * 10 + 2;

class ArrayBlockTest : public CoreTest {
protected:
    std::int32_t Error() { return *record().errorHandler; }
    void ClearError() { *record().errorHandler = 0; }
    static std::int32_t& At(QuillonArray a, int i) { return *static_cast<std::int32_t*>(a[i]); }
};

TEST_F(ArrayBlockTest, ItemsGoInIndexOrder) {
    QuillonArray a = ShapeArray(nullptr, kIntegers, 8);  // nine items
    a = InsertElementAt(a, 3);                           // the tenth lies last in memory, first in index 3
    for (int i = 0; i < 10; ++i) At(a, i) = 100 + i;
    CreateBlock(1, 4);
    ArrayToBlock(1, a);  // replaces block 1 (LeakSanitizer sees the old one freed)
    ASSERT_EQ(Error(), 0);
    ASSERT_EQ(GetBlockSize(1), 40);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(PeekBlockDword(1, 4 * i), 100u + i) << i;

    // Back in: as many items as the block holds, the last one partly.
    MakeBlockWith(2, 6, {7});
    PokeBlockWord(2, 4, 0x0102);
    BlockToArray(a, 2);
    EXPECT_EQ(At(a, 0), 7);
    EXPECT_EQ(At(a, 1), 101 - (101 & 0xFFFF) + 0x0102);
    EXPECT_EQ(At(a, 2), 102);
    BlockToArray(a, 3);  // an unused block copies nothing
    EXPECT_EQ(At(a, 0), 7);
    EXPECT_EQ(Error(), 0);

    // A text array holds pointers to its texts: block bytes never go over them.
    QuillonArray texts = ShapeArray(nullptr, kTexts, 2);
    MakeBlockWith(3, 64, {0x41414141u, 0x41414141u, 0x41414141u, 0x41414141u});
    BlockToArray(texts, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(*static_cast<char**>(texts[i]), nullptr) << i;

    struct Case {
        const char* what;
        std::int32_t block;
        QuillonArray array;
        std::int32_t error;
    };
    ClearArray(texts);
    const Case cases[] = {{"block 0", 0, a, 5101}, {"no array", 1, nullptr, 109}, {"no items", 1, texts, 53}};
    for (const Case& c : cases) {
        ClearError();
        ArrayToBlock(c.block, c.array);
        EXPECT_EQ(Error(), c.error) << "to block: " << c.what;
        ClearError();
        BlockToArray(c.array, c.block);
        EXPECT_EQ(Error(), c.error) << "to array: " << c.what;
    }
    EXPECT_EQ(GetBlockSize(1), 40);
    ReleaseArray(texts);
    ReleaseArray(a);
}

}  // namespace
