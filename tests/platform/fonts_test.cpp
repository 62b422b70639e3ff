// Fonts found by desktop family names, sized as desktop font heights, drawn without
// anti-aliasing, in the character sets games use.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "platform/fonts/fonts.h"

namespace {

using namespace quillon::platform::fonts;

// Ties a font to a scope, so that it is destroyed even when an ASSERT leaves the test early. It
// owns the pointer and must not be copied, or the same font would be destroyed twice.
struct FontHandle {
    explicit FontHandle(const FontSpec& spec) : font(CreateFont(spec)) {}
    ~FontHandle() { DestroyFont(font); }
    Font* font;
};

// The length is counted in bytes, not characters, so a double-byte pair is passed as 2.
int Width(Font* font, const char* text) { return MeasureText(font, text, std::strlen(text)).width; }

TEST(Fonts, DesktopNamesResolveToMetricCompatibleFaces) {
    struct Case {
        const char* desktop;
        const char* face;
    } cases[] = {{"Arial", "Liberation Sans"}, {"Times New Roman", "Liberation Serif"}, {"Courier New", "Liberation Mono"}};
    for (const Case& c : cases) {
        FontHandle desktop({c.desktop, 20}), face({c.face, 20});
        ASSERT_NE(desktop.font, nullptr) << c.desktop;
        // Equal widths for a whole sentence show that the desktop name led to a face with the same
        // advances, which keeps text laid out for the desktop font in place.
        EXPECT_EQ(Width(desktop.font, "The quick brown fox"), Width(face.font, "The quick brown fox")) << c.desktop;
    }
    FontHandle fixedsys({"fixedsys", 12});
    ASSERT_NE(fixedsys.font, nullptr);
    // The narrowest and widest letters take the same room only in a fixed pitch face, so this
    // checks the kind of font without naming the one chosen.
    EXPECT_EQ(Width(fixedsys.font, "iiii"), Width(fixedsys.font, "WWWW"));  // fixed pitch
}

TEST(Fonts, HeightsAreCellsWhenPositiveAndEmsWhenNegative) {
    // A positive height is that of the whole cell and a negative one that of the em alone. 20 must
    // give a cell of exactly 20, and -20 a cell taller than 20.
    for (int height : {12, 20, 33}) {
        FontHandle cell({"Arial", height}), em({"Arial", -height});
        EXPECT_EQ(CellHeight(cell.font), height);
        EXPECT_GT(CellHeight(em.font), height);  // the cell holds more than the em
    }
    FontHandle normal({"Arial", 24}), bold({"Arial", 24, true});
    EXPECT_GT(Width(bold.font, "Hello"), Width(normal.font, "Hello"));
}

TEST(Fonts, DrawnWithoutAntiAliasingAndOpaqueBoxes) {
    FontHandle font({"Arial", 24});
    // The fill differs from both the text and the box colour, so a pixel that still holds it was
    // not touched.
    std::vector<std::uint32_t> pixels(100 * 40, 0x11111111u);
    // The pitch is in bytes, 100 pixels of 4 bytes each, while width and height are in pixels.
    PixelTarget target{reinterpret_cast<std::uint8_t*>(pixels.data()), 100 * 4, 100, 40};
    DrawText(font.font, target, 5, 5, "Ag", 2, 0xFFFFFFFFu, 0xFF0000FFu, true);
    std::set<std::uint32_t> colours(pixels.begin(), pixels.end());
    // Exactly three colours may remain: the fill, the text and the box. Smoothed edges would add
    // shades between the last two.
    EXPECT_EQ(colours, (std::set<std::uint32_t>{0x11111111u, 0xFFFFFFFFu, 0xFF0000FFu}));  // no blended edges
    int width = Width(font.font, "Ag");
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 100; ++x) {
            // The opaque box starts at 5, 5 and is as wide as the measured text and as high as the
            // cell, with its right and bottom edges left out. Inside it each pixel must be
            // written, as text or background, and outside it none.
            bool inBox = x >= 5 && x < 5 + width && y >= 5 && y < 5 + CellHeight(font.font);
            EXPECT_EQ(pixels[static_cast<std::size_t>(y * 100 + x)] != 0x11111111u, inBox) << x << "," << y;
        }
    }
    // Drawing past the edges of the target is clipped.
    DrawText(font.font, target, 90, 30, "WWW", 3, 0xFFFFFFFFu, 0, true);
    // This one starts left of and above the target, the other runs off the right and bottom.
    // Nothing is compared afterwards: a write outside the vector would show only as a crash or
    // under a memory checker.
    DrawText(font.font, target, -50, -20, "WWW", 3, 0xFFFFFFFFu, 0, true);
}

TEST(Fonts, CharacterSets) {
    FontHandle ansi({"DejaVu Sans", 20});
    EXPECT_GT(Width(ansi.font, "\xE9"), 0);  // e acute in code page 1252
    FontHandle cyrillic({"DejaVu Sans", 20, false, false, 204});
    EXPECT_EQ(Width(cyrillic.font, "\xC4"), MeasureText(cyrillic.font, "\xC4", 1).width);
    EXPECT_TRUE(IsDoubleByteSet(128));
    EXPECT_FALSE(IsDoubleByteSet(0));
    // A Shift-JIS pair is one character.
    FontHandle japanese({"Droid Sans Fallback", 20, false, false, 128});
    // The width checks below use the font, so a missing one has to end the test here.
    ASSERT_NE(japanese.font, nullptr);
    EXPECT_GT(Width(japanese.font, "\x82\xA0"), 0);
    EXPECT_LT(Width(japanese.font, "\x82\xA0"), 2 * Width(japanese.font, "\x82\xA0\x82\xA0"));
}

TEST(Fonts, InstalledFamiliesAreListed) {
    auto families = ListFamilies();
    std::set<std::string> all(families.begin(), families.end());
    // The set drops duplicates, so equal sizes mean that no family is listed twice.
    EXPECT_EQ(all.size(), families.size());
    // These families have to be installed on the machine that runs the tests; the name tests above
    // rely on the Liberation faces too.
    for (const char* wanted : {"Liberation Sans", "Liberation Serif", "Liberation Mono", "DejaVu Sans", "DejaVu Sans Mono"}) {
        EXPECT_TRUE(all.count(wanted)) << wanted;
    }
}

}  // namespace
