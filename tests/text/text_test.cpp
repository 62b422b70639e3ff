// Text drawn from the font texture and read back, measuring, the font commands and the
// string commands.
#include <cstdlib>
#include <cstring>
#include <set>

#include "images/image_fixture.h"
#include "quillon/bitmap.h"
#include "quillon/drawing.h"
#include "quillon/text.h"
#include "text/text_module.h"

namespace {

using namespace quillon;

// Draws text on a black surface, reads the pixels back and compares them with the same text drawn
// another way or with the measured size. Region reads a rectangle of the back buffer, and Lit
// turns that into the set of positions that are not black, so both depend on the surface being
// cleared to black before drawing. Font, size, style and ink are settings that last from one call
// to the next, which is why tests set those they depend on. The string commands at the end need no
// surface and are checked by value, with the returned strings freed by the test.
class TextTest : public ImageTest {
protected:
    // The lit pixels (not the background) of a rectangle of the drawing surface.
    std::vector<std::uint32_t> Region(int left, int top, int w, int h) {
        int width = 0;
        auto pixels = BackBuffer(&width);
        std::vector<std::uint32_t> out;
        // Row by row from the top left, background included, so the result has w * h entries. The
        // rectangle must lie inside the surface, as nothing here checks its bounds.
        for (int y = top; y < top + h; ++y) {
            // Drops the top byte, so a surface cleared to 0xFF000000 reads as 0.
            for (int x = left; x < left + w; ++x) out.push_back(pixels[static_cast<std::size_t>(y * width + x)] & 0xFFFFFFu);
        }
        return out;
    }
    std::set<std::pair<int, int>> Lit(int left, int top, int w, int h) {
        auto region = Region(left, top, w, h);
        std::set<std::pair<int, int>> lit;
        for (int i = 0; i < w * h; ++i) {
            // Turns the index back into surface coordinates: in Lit(0, 200, 100, 60), index 130 is
            // column 30 of the second row, or (30, 201).
            if (region[static_cast<std::size_t>(i)] != 0) lit.emplace(left + i % w, top + i / w);
        }
        return lit;
    }
};

TEST_F(TextTest, StringsAreTheirCharactersSideBySide) {
    SetTextFont("Arial");
    SetTextSize(20);
    ClearScreen(0xFF000000u);
    DrawText(10, 10, "AB");
    auto together = Region(0, 0, 120, 60);
    ClearScreen(0xFF000000u);
    DrawText(10, 10, "A");
    DrawText(10 + GetTextWidth("A"), 10, "B");
    // The comparison is exact, blended edge pixels included, so the second letter must start
    // precisely at the first one's advance.
    EXPECT_EQ(Region(0, 0, 120, 60), together);
    // Everything drawn lies inside the measured box.
    auto lit = Lit(0, 0, 120, 60);
    // With nothing drawn, the loop below would check nothing and pass.
    ASSERT_FALSE(lit.empty());
    for (auto [x, y] : lit) {
        EXPECT_GE(x, 10);
        // The extra 1 lets the ink reach a single pixel beyond the measured box.
        EXPECT_LT(x, 10 + GetTextWidth("AB") + 1);
        EXPECT_GE(y, 10);
        EXPECT_LT(y, 10 + GetTextHeight("AB") + 1);
    }
    EXPECT_EQ(GetTextWidth("AB"), GetTextWidth("A") + GetTextWidth("B"));
    EXPECT_EQ(GetTextWidth("A\x01\x1F"), GetTextWidth("A"));  // characters below 32 add nothing
    EXPECT_EQ(GetTextWidth(nullptr), 0);
    // A byte above 127 is negative where char is signed; it must still be measured as character
    // 233.
    EXPECT_GT(GetTextWidth("\xE9"), 0);
}

TEST_F(TextTest, LongStringsDrawAsTheirHalves) {
    std::string sixty;
    // Runs through A to Z and starts over, so the second half begins with E (30 % 26 = 4).
    for (int i = 0; i < 60; ++i) sixty += static_cast<char>('A' + i % 26);
    ClearScreen(0xFF000000u);
    DrawText(0, 100, sixty.c_str());
    // The full width of the surface is compared, so text cut off at the right edge must be cut off
    // alike in both drawings.
    auto whole = Region(0, 100, 640, 20);
    ClearScreen(0xFF000000u);
    std::string first = sixty.substr(0, 30), second = sixty.substr(30);
    DrawText(0, 100, first.c_str());
    DrawText(GetTextWidth(first.c_str()), 100, second.c_str());
    EXPECT_EQ(Region(0, 100, 640, 20), whole);
    // A line feed starts the next line at the first x.
    ClearScreen(0xFF000000u);
    DrawText(30, 200, "A\nA");
    auto two = Lit(0, 200, 100, 60);
    ClearScreen(0xFF000000u);
    DrawText(30, 200, "A");
    DrawText(30, 200 + GetTextHeight(" ") + 1, "A");  // the space's glyph box: a row more than the cell
    EXPECT_EQ(Lit(0, 200, 100, 60), two);
}

TEST_F(TextTest, InkPaperAndOpaqueBoxes) {
    SetTextFont("Arial");
    SetTextSize(24);
    ClearScreen(0xFF000000u);
    SetInk(0xFFFF0000u, 0);
    DrawText(5, 5, "Ink");
    std::set<std::uint32_t> colours;
    for (std::uint32_t p : Region(0, 0, 100, 40)) colours.insert(p);
    EXPECT_TRUE(colours.count(0xFF0000u));
    // No green or blue may appear: 0x800000 passes as a dark red edge, 0x800010 would fail.
    for (std::uint32_t c : colours) EXPECT_TRUE(c == 0 || (c & 0x00FFFF) == 0) << std::hex << c;  // red, or blends of it

    // White ink on blue paper: any mixture of the two is nonzero, so a black pixel inside the box
    // means the paper was not drawn there.
    SetInk(0xFFFFFFFFu, 0xFF0000FFu);
    SetTextOpaque();
    EXPECT_EQ(GetTextOpaque(), 1);
    ClearScreen(0xFF000000u);
    DrawText(5, 50, "Box");
    int w = GetTextWidth("Box"), h = GetTextHeight("Box");
    for (std::uint32_t p : Region(5, 50, w, h)) EXPECT_NE(p, 0u);  // the paper fills the box
    // A pixel on the box's top row, just past its right side, must still be background.
    EXPECT_EQ(Region(5 + w + 2, 50, 1, 1)[0], 0u);

    // Until the drawing ink changes, SetTextInk chooses the colour.
    SetTextTransparent();
    SetInk(0xFFFFFFFFu, 0);
    ClearScreen(0xFF000000u);
    SetTextInk(255, 0, 255, 0);
    DrawText(5, 100, "Ink");
    std::set<std::uint32_t> green;
    for (std::uint32_t p : Region(0, 100, 100, 40)) green.insert(p);
    EXPECT_TRUE(green.count(0xFFFFFFu));  // the core's ink differs, so it is taken back
}

TEST_F(TextTest, FontSettings) {
    SetTextFont("Arial");
    SetTextSize(150);
    // A size above 100 is held to 100.
    EXPECT_EQ(GetTextSize(), 100);
    SetTextSize(20);
    std::int32_t normal = GetTextWidth("Hello");
    SetTextStyleBold();
    EXPECT_EQ(GetTextStyle(), 2);
    EXPECT_GT(GetTextWidth("Hello"), normal);
    SetTextStyleBoldItalic();
    EXPECT_EQ(GetTextStyle(), 3);
    SetTextStyleNormal();
    // The very same width must come back, so nothing of the bold measurements may linger.
    EXPECT_EQ(GetTextWidth("Hello"), normal);
    std::string longName(500, 'x');
    SetTextFont(longName.c_str());  // any length is safe; the nearest face is used
    char* name = GetTextFontName();
    // The name is reported as it was given, at full length, although another face does the
    // drawing.
    EXPECT_EQ(std::strlen(name), 500u);
    std::free(name);
    EXPECT_GT(GetTextWidth("Hello"), 0);
}

TEST_F(TextTest, ATrueItalicFaceAdvancesByItsOwnWidths) {
    SetTextFont("Arial");  // a face with an italic of its own
    SetTextSize(18);
    const char* text = "Hello, wide world";
    std::int32_t upright = GetTextWidth(text);
    SetTextStyleItalic();
    std::int32_t italic = GetTextWidth(text);
    // The italic's advances are the upright's to within a pixel a character, not widened.
    EXPECT_LE(std::abs(italic - upright), static_cast<int>(std::strlen(text)));
    SetTextStyleNormal();
}

TEST_F(TextTest, TextDrawnWhileABitmapIsCurrentLandsInIt) {
    ClearScreen(0xFF000000u);
    // Making a bitmap also makes it the current drawing target, so the text below goes into it.
    MakeBitmap(1, 200, 100);
    DrawText(10, 10, "Bitmap");
    // Number 0 is the screen's surface; it must be current again before the back buffer is checked
    // for stray text.
    SetCurrentBitmap(0);
    EXPECT_TRUE(Lit(0, 0, 200, 100).empty());
    // The source comes first: bitmap 1 is copied to the screen, which shows that the text was in
    // it.
    CopyBitmap(1, 0);
    EXPECT_FALSE(Lit(0, 0, 200, 100).empty());
}

TEST_F(TextTest, ListFontsFillsTheResultList) {
    ListFonts();
    std::set<std::string> names;
    for (int i = 0; i < record().resultListCount; ++i) names.insert(record().resultList[i].text);
    EXPECT_EQ(record().resultListFlags[0], 1);
    // Both font families must be installed on the machine that runs the test.
    EXPECT_TRUE(names.count("Liberation Sans"));
    EXPECT_TRUE(names.count("DejaVu Sans"));
}

TEST_F(TextTest, StringCommands) {
    // Takes over the returned string and frees it. A null pointer becomes a visible "(null)", so
    // it cannot pass for an empty string.
    auto text = [](char* made) {
        std::string s = made ? made : "(null)";
        std::free(made);
        return s;
    };
    // Binary strings are a percent sign and 32 digits. Left and right counts are limited to 0 and
    // the text's length, so 9 characters of "hello" give all 5, and GetMidChar counts from 1 and
    // gives an empty string outside the text.
    struct Case {
        std::string result, expected;
    } cases[] = {
        {text(MakeBinaryString(5)), "%" + std::string(29, '0') + "101"},
        {text(MakeBinaryString(-1)), "%" + std::string(32, '1')},
        {text(MakeCharString(65)), "A"},
        {text(MakeHexString(255)), "FF"},
        {text(MakeHexString(-1)), "FFFFFFFF"},
        {text(GetLeftString("hello", 0)), ""},
        {text(GetLeftString("hello", -3)), ""},
        {text(GetLeftString("hello", 2)), "he"},
        {text(GetLeftString("hello", 9)), "hello"},
        {text(GetLeftString(nullptr, 2)), ""},
        {text(GetRightString("hello", 2)), "lo"},
        {text(GetRightString("hello", 9)), "hello"},
        {text(GetRightString("hello", 0)), ""},
        {text(GetMidChar("hello", 5)), "o"},
        {text(GetMidChar("hello", 6)), ""},
        {text(GetMidChar("hello", 0)), ""},
        {text(MakeLowerString("MiXeD 1")), "mixed 1"},
        {text(MakeUpperString("MiXeD 1")), "MIXED 1"},
        {text(MakeFloatString(1.5f)), "1.5"},
        {text(MakeDoubleString(0.1)), "0.1"},
        {text(MakeIntString(-42)), "-42"},
        {text(MakeSpaceString(3)), "   "},
        {text(MakeSpaceString(-1)), ""},
        {text(ReverseString("abc")), "cba"},
        {text(ReverseString(nullptr)), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, c.expected);

    EXPECT_EQ(GetAsciiCode("A"), 65);
    // The code is the unsigned byte, 233, and not a negative number.
    EXPECT_EQ(GetAsciiCode("\xE9"), 0xE9);
    EXPECT_EQ(GetAsciiCode(nullptr), 0);
    EXPECT_EQ(GetStringLength("hello"), 5);
    EXPECT_EQ(GetStringLength(nullptr), 0);
    EXPECT_FLOAT_EQ(GetFloatValue("2.25"), 2.25f);
    // The value does not fit in 32 bits, so the result must be a wider integer.
    EXPECT_EQ(GetIntegerValue("-9000000000"), -9000000000LL);
    EXPECT_EQ(GetIntegerValue(nullptr), 0);
    // Positions count from 1 and 0 means not found, so the two letters l of "hello" are at 3 and
    // 4.
    EXPECT_EQ(FindChar("hello", "l"), 3);
    EXPECT_EQ(FindLastChar("hello", "l"), 4);
    EXPECT_EQ(FindString("hello", "llo"), 3);
    EXPECT_EQ(FindString("hello", "xyz"), 0);
    EXPECT_EQ(FindChar("hello", ""), 0);
    // Equal gives 1, the opposite of strcmp, where equal is 0.
    EXPECT_EQ(CompareStrings("a", "a"), 1);
    EXPECT_EQ(CompareStrings("a", "b"), 0);

    // Appending grows the target, however long the text.
    char* grown = AppendString(nullptr, "ab");
    std::string longText(1000, 'z');
    grown = AppendString(grown, longText.c_str());
    EXPECT_EQ(std::string(grown), "ab" + longText);
    std::free(grown);

    // Tokens come from a copy: the caller's text stays whole.
    const char original[] = "one, two,,three";
    char source[sizeof original];
    std::memcpy(source, original, sizeof original);
    // Starts the sequence; the calls for the next token carry no text and continue from this one.
    EXPECT_EQ(text(GetFirstToken(source, ", ")), "one");
    EXPECT_EQ(text(GetNextToken(", ")), "two");
    // The two commas in a row count as one separator, so no empty token comes between them. Once
    // the tokens run out, the answer is an empty string.
    EXPECT_EQ(text(GetNextToken(", ")), "three");
    EXPECT_EQ(text(GetNextToken(", ")), "");
    EXPECT_STREQ(source, original);
}

}  // namespace
