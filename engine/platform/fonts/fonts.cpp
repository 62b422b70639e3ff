// Faces through fontconfig, glyphs through FreeType (monochrome), drawn into 32-bit pixels.
#include "fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "character_sets.h"

namespace quillon::platform::fonts {

// Finds, measures and draws fonts. CreateFont asks fontconfig for the nearest face, opens it with
// FreeType and sizes it; the caller owns the result until DestroyFont. MeasureText and DrawText
// decode their bytes to characters and take the glyphs from GlyphFor, which renders a character on
// first use and caches it in the Font. Opening and closing faces is serialized by Guard, because
// they share one FreeType library. Measuring and drawing fill the cache without that lock, so a
// Font must not be used by two threads at once.
struct Glyph {
    int left = 0, top = 0, width = 0, rows = 0, pitch = 0;
    int advance = 0;
    std::vector<std::uint8_t> bits;  // one bit per pixel, most significant first
};

// Owns the face, which has to be closed with FT_Done_Face before the Font is deleted. The glyphs
// belong to the one size set at creation; changing the size would make them stale.
struct Font {
    FT_Face face = nullptr;
    int characterSet = 0;
    bool emboldenSynthetic = false;
    bool slantSynthetic = false;
    int ascent = 0, descent = 0;
    std::map<char32_t, Glyph> glyphs;
};

namespace {

// Faces the project pins for desktop names that fontconfig does not know.
const char* PinnedFace(const std::string& name) {
    // Compared without regard to case.
    if (strcasecmp(name.c_str(), "fixedsys") == 0 || strcasecmp(name.c_str(), "terminal") == 0) return "DejaVu Sans Mono";
    return nullptr;
}

FT_Library Library() {
    // Made on first use and kept. If it fails, the null is kept as well and CreateFont refuses
    // from then on.
    static FT_Library library = [] {
        FT_Library made = nullptr;
        return FT_Init_FreeType(&made) == 0 ? made : nullptr;
    }();
    return library;
}

std::mutex& Guard() {
    static std::mutex guard;
    return guard;
}

// The font file and face index fontconfig matches, and whether its weight and slant are the
// ones asked for.
bool Match(const FontSpec& spec, std::string* file, int* index, bool* boldMatched, bool* italicMatched) {
    if (!FcInit()) return false;
    const char* pinned = PinnedFace(spec.face);
    std::string family = pinned ? pinned : spec.face;
    FcPattern* pattern = FcPatternCreate();
    // With no name given, the family is left open and fontconfig's defaults choose it.
    if (!family.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, spec.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, spec.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Both substitutions have to run before FcFontMatch, which expects a completed pattern.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr) return false;
    FcChar8* path = nullptr;
    // These values stand if the match does not state its weight or slant.
    int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    bool found = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch;
    // The path belongs to the match, so it is copied before the pattern is destroyed.
    if (found) *file = reinterpret_cast<const char*>(path);
    if (FcPatternGetInteger(match, FC_INDEX, 0, index) != FcResultMatch) *index = 0;
    FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(match, FC_SLANT, 0, &slant);
    *boldMatched = weight >= FC_WEIGHT_DEMIBOLD;
    *italicMatched = slant != FC_SLANT_ROMAN;
    FcPatternDestroy(match);
    return found;
}

// Sizes the face as a desktop font height: positive heights are cells (the face's ascent and
// descent together), negative ones ems.
void SetHeight(Font& font, int height) {
    FT_Face face = font.face;
    double units = face->units_per_EM ? face->units_per_EM : 2048;
    // FreeType gives the descender as a negative number below the baseline; here it is a positive
    // distance.
    double ascent = face->ascender, descent = -face->descender;
    // The OS/2 table's Windows metrics take precedence when present; requiring a sum above zero
    // avoids a division by zero.
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)); os2 && os2->usWinAscent + os2->usWinDescent > 0) {
        ascent = os2->usWinAscent;
        descent = os2->usWinDescent;
    }
    // A height of 0 is taken as a cell of 16 pixels.
    if (height == 0) height = 16;
    // With 2048 units, ascent 1854 and descent 434, a cell of 18 gives 18 * 2048 / 2288 = 16.1, so
    // 16 pixels per em. A height of -16 gives 16 directly.
    double em = height > 0 ? height * units / (ascent + descent) : -height;
    auto pixels = static_cast<FT_UInt>(std::max(1L, std::lround(em)));
    FT_Set_Pixel_Sizes(face, 0, pixels);
    double scale = pixels / units;
    font.ascent = static_cast<int>(std::lround(ascent * scale));
    font.descent = static_cast<int>(std::lround(descent * scale));
    // Rounding can miss the cell height: in the example above ascent is 14 and descent 3, so
    // descent becomes 4 to make 18.
    if (height > 0) font.descent = std::max(0, height - font.ascent);  // the cell is the height asked for
}

const Glyph& GlyphFor(Font& font, char32_t code) {
    auto it = font.glyphs.find(code);
    if (it != font.glyphs.end()) return it->second;
    Glyph glyph;
    FT_Face face = font.face;
    // Character 0, or one that fails to load, is cached as an empty glyph without advance, so it
    // takes no room and is not tried again.
    if (code != 0 && FT_Load_Char(face, code, FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) == 0) {
        FT_GlyphSlot slot = face->glyph;
        // Both effects must come before rendering, as they reshape the outline.
        if (font.emboldenSynthetic) FT_GlyphSlot_Embolden(slot);
        if (font.slantSynthetic) FT_GlyphSlot_Oblique(slot);
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) == 0) {
            const FT_Bitmap& b = slot->bitmap;
            glyph.left = slot->bitmap_left;
            glyph.top = slot->bitmap_top;
            glyph.width = static_cast<int>(b.width);
            glyph.rows = static_cast<int>(b.rows);
            glyph.pitch = std::abs(b.pitch);
            glyph.bits.resize(static_cast<std::size_t>(glyph.pitch) * static_cast<std::size_t>(glyph.rows));
            for (int row = 0; row < glyph.rows; ++row) {
                // A negative pitch means the rows are stored bottom up. They are copied top row
                // first, so DrawText can count downwards.
                const unsigned char* source = b.pitch >= 0 ? b.buffer + row * b.pitch : b.buffer + (glyph.rows - 1 - row) * -b.pitch;
                std::copy(source, source + glyph.pitch, glyph.bits.begin() + row * glyph.pitch);
            }
        }
        // Advances are in 64ths of a pixel; adding 32 rounds to the nearest: 480 is 7.5 pixels and
        // gives 8. It is read after emboldening, which can widen it.
        glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    }
    // The reference stays valid as more glyphs are added, since a std::map does not move its
    // entries.
    return font.glyphs.emplace(code, std::move(glyph)).first->second;
}

void Fill(const PixelTarget& target, int left, int top, int right, int bottom, std::uint32_t colour) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, target.width);
    bottom = std::min(bottom, target.height);
    for (int y = top; y < bottom; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(target.bits + static_cast<std::ptrdiff_t>(y) * target.pitch);
        // Right and bottom are exclusive. A rectangle wholly beyond the right edge, say left 120
        // in a width of 100, would end before it starts; the max makes it empty.
        std::fill(row + left, row + std::max(left, right), colour);
    }
}

}  // namespace

Font* CreateFont(const FontSpec& spec) {
    std::lock_guard<std::mutex> lock(Guard());
    std::string file;
    int index = 0;
    bool boldMatched = false, italicMatched = false;
    if (Library() == nullptr || !Match(spec, &file, &index, &boldMatched, &italicMatched)) return nullptr;
    auto font = std::make_unique<Font>();
    // On failure no face was opened, so freeing the Font is enough.
    if (FT_New_Face(Library(), file.c_str(), index, &font->face) != 0) return nullptr;
    font->characterSet = spec.characterSet;
    // The nearest face may lack the weight or slant asked for; only then is it imitated.
    font->emboldenSynthetic = spec.bold && !boldMatched;
    font->slantSynthetic = spec.italic && !italicMatched;
    SetHeight(*font, spec.height);
    return font.release();
}

void DestroyFont(Font* font) {
    if (font == nullptr) return;
    std::lock_guard<std::mutex> lock(Guard());
    FT_Done_Face(font->face);
    delete font;
}

int CellHeight(Font* font) { return font ? font->ascent + font->descent : 0; }
int Ascent(Font* font) { return font ? font->ascent : 0; }
bool SlantIsSynthesized(Font* font) { return font && font->slantSynthetic; }

Extent MeasureText(Font* font, const char* text, std::size_t length) {
    Extent extent;
    if (font == nullptr) return extent;
    // Empty text still has the height of a line.
    extent.height = CellHeight(font);
    for (char32_t code : Decode(font->characterSet, text, length)) extent.width += GlyphFor(*font, code).advance;
    return extent;
}

void DrawText(Font* font, const PixelTarget& target, int x, int y, const char* text, std::size_t length,
              std::uint32_t textColour, std::uint32_t backColour, bool opaque) {
    if (font == nullptr || target.bits == nullptr) return;
    std::u32string codes = Decode(font->characterSet, text, length);
    // The whole background goes first, so that a glyph reaching into its neighbour's cell is not
    // painted over.
    if (opaque) {
        int width = 0;
        for (char32_t code : codes) width += GlyphFor(*font, code).advance;
        Fill(target, x, y, x + width, y + CellHeight(font), backColour);
    }
    int penX = x, baseline = y + font->ascent;
    for (char32_t code : codes) {
        const Glyph& g = GlyphFor(*font, code);
        for (int row = 0; row < g.rows; ++row) {
            // top is how far the glyph rises above the baseline. With y 10, ascent 12 and top 9,
            // the first row lands on 22 - 9 = 13.
            int py = baseline - g.top + row;
            if (py < 0 || py >= target.height) continue;
            auto* pixels = reinterpret_cast<std::uint32_t*>(target.bits + static_cast<std::ptrdiff_t>(py) * target.pitch);
            for (int column = 0; column < g.width; ++column) {
                int px = penX + g.left + column;
                if (px < 0 || px >= target.width) continue;
                // Column 10 is in byte 1 under the mask 80 >> 2 = 20 (hex). Clear bits leave the
                // pixel as it was.
                if (g.bits[static_cast<std::size_t>(row * g.pitch + column / 8)] & (0x80 >> (column % 8))) pixels[px] = textColour;
            }
        }
        penX += g.advance;
    }
}

std::vector<std::string> ListFamilies() {
    // Fontconfig lists a family once per style; the set removes the repeats and sorts the names.
    // If fontconfig does not start, the list is empty.
    std::set<std::string> families;
    if (FcInit()) {
        FcPattern* pattern = FcPatternCreate();
        FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
        if (FcFontSet* set = FcFontList(nullptr, pattern, objects)) {
            for (int i = 0; i < set->nfont; ++i) {
                FcChar8* family = nullptr;
                if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch) {
                    // Copied here because the string goes away with the font set.
                    families.insert(reinterpret_cast<const char*>(family));
                }
            }
            FcFontSetDestroy(set);
        }
        FcObjectSetDestroy(objects);
        FcPatternDestroy(pattern);
    }
    return {families.begin(), families.end()};
}

}  // namespace quillon::platform::fonts
