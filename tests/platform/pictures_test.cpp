// Picture readers against files made by another program and that program's own decoding.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/gfxutil/pictures.h"

namespace fs = std::filesystem;
using namespace quillon::platform::gfxutil;

namespace {

// A file that cannot be opened gives an empty vector, not an error.
std::vector<std::uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class PictureFiles : public ::testing::Test {
protected:
    // Runs once for the whole suite, so its tests share one folder. The process id keeps runs
    // going on at the same time out of each other's files.
    static void SetUpTestSuite() {
        folder = fs::temp_directory_path() / ("quillon-pictures-" + std::to_string(getpid()));
        fs::create_directories(folder);
    }
    static void TearDownTestSuite() { fs::remove_all(folder); }
    // Makes a file with ImageMagick; false when it is not there.
    static bool Make(const std::string& arguments, const std::string& name, const std::string& prefix = {}) {
        // The arguments go in unquoted so that the shell splits them and strips quotes such as
        // those around '#000000'. The prefix is joined to the name without a space, as in
        // BMP3:mono.bmp.
        std::string command = "cd '" + folder.string() + "' && convert " + arguments + " " + prefix + name + " 2>/dev/null";
        return std::system(command.c_str()) == 0 && fs::exists(folder / name);
    }
    // ImageMagick's own decoding of a file, as ARGB.
    static std::vector<std::uint32_t> Reference(const std::string& name) {
        std::string raw = (folder / (name + ".rgba")).string();
        std::string command = "cd '" + folder.string() + "' && convert '" + name + "' -depth 8 rgba:'" + raw + "'";
        // A failed conversion gives an empty vector, which the caller's size check turns into a
        // test failure.
        if (std::system(command.c_str()) != 0) return {};
        auto bytes = ReadFile(raw);
        std::vector<std::uint32_t> argb(bytes.size() / 4);
        for (std::size_t i = 0; i < argb.size(); ++i) {
            // The raw file holds red, green, blue, alpha, so bytes 10 20 30 FF (hex) become
            // 0xFF102030. Alpha is widened to unsigned first, since 255 shifted left by 24 does
            // not fit a signed int.
            argb[i] = (static_cast<std::uint32_t>(bytes[i * 4 + 3]) << 24) | (bytes[i * 4] << 16) | (bytes[i * 4 + 1] << 8) |
                      bytes[i * 4 + 2];
        }
        return argb;
    }
    static fs::path folder;
};
fs::path PictureFiles::folder;

// Returns the largest gap in one channel, not a sum. Alpha is the top byte, so stopping at 24 bits
// leaves it out: 0x80102030 against 0x00102033 gives 3 without alpha and 128 with it.
int Difference(std::uint32_t a, std::uint32_t b, bool withAlpha) {
    int worst = 0;
    for (int shift = 0; shift < (withAlpha ? 32 : 24); shift += 8) {
        worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255)));
    }
    return worst;
}

TEST_F(PictureFiles, MatchAnIndependentDecoder) {
    struct Case {
        const char* arguments;
        const char* name;
        int tolerance;  // lossy and block-compressed files may round differently
        bool alpha;
    } cases[] = {
        {"rose: -colors 200 -type palette BMP3:", "palette8.bmp", 0, false},
        {"rose: -colors 200 -compress RLE BMP3:", "rle8.bmp", 0, false},
        {"rose: -monochrome BMP3:", "mono.bmp", 0, false},
        {"rose: BMP3:", "rgb24.bmp", 0, false},
        {"rose: -compress RLE -orient TopLeft", "rle.tga", 0, false},
        {"rose: -transparent '#000000' -colors 64 PNG8:", "palette.png", 0, true},
        {"rose: -interlace JPEG", "progressive.jpg", 12, false},
        {"rose: -define dds:compression=dxt1 -define dds:mipmaps=0", "dxt1.dds", 3, false},
        {"rose: -alpha set -channel A -evaluate set 60% -define dds:compression=dxt5 -define dds:mipmaps=0", "dxt5.dds", 3, true},
    };
    for (const Case& c : cases) {
        std::string arguments = c.arguments;
        std::string name = c.name;
        // A "FORMAT:" prefix belongs to the output name.
        std::string prefix;
        // For "rose: -monochrome BMP3:" the cut at the last space leaves "rose: -monochrome" and
        // the prefix "BMP3:". Arguments that do not end in a colon stay whole, and the file's
        // extension then picks the format. A case ending in a prefix needs a space before it.
        if (!arguments.empty() && arguments.back() == ':') {
            auto space = arguments.rfind(' ');
            prefix = arguments.substr(space + 1);
            arguments = arguments.substr(0, space);
        }
        ASSERT_TRUE(Make(arguments, name, prefix)) << name;
        auto bytes = ReadFile(folder / name);
        auto picture = ReadPicture(bytes.data(), bytes.size(), name);
        ASSERT_TRUE(picture) << name;
        // 70 x 46 is the size of ImageMagick's built-in rose picture, which all the cases start
        // from.
        EXPECT_EQ(picture->width, 70) << name;
        EXPECT_EQ(picture->height, 46) << name;
        auto reference = Reference(name);
        // The loop below indexes both pictures by the reference's size, so a mismatch has to stop
        // the test here.
        ASSERT_EQ(reference.size(), picture->argb.size()) << name;
        int worst = 0;
        for (std::size_t i = 0; i < reference.size(); ++i) {
            worst = std::max(worst, Difference(picture->argb[i], reference[i], c.alpha));
        }
        EXPECT_LE(worst, c.tolerance) << name;
    }
}

TEST_F(PictureFiles, DdsMipChainsAndInfo) {
    // Six mipmaps are asked for on top of the full picture, which makes seven levels: widths 64,
    // 32, 16, 8, 4, 2 and 1.
    ASSERT_TRUE(Make("-size 64x32 gradient:red-blue -define dds:compression=dxt1 -define dds:mipmaps=6", "mips.dds"));
    auto bytes = ReadFile(folder / "mips.dds");
    auto dds = ReadDds(bytes.data(), bytes.size());
    ASSERT_TRUE(dds);
    EXPECT_EQ(dds->levels, 7);
    ASSERT_EQ(dds->surfaces.size(), 7u);
    EXPECT_EQ(dds->surfaces[1].width, 32);
    EXPECT_EQ(dds->surfaces[6].width, 1);
    EXPECT_EQ(dds->surfaces[6].bytes.size(), 8u);  // one block even below 4 x 4
    auto info = ReadPictureInfo(bytes.data(), bytes.size(), "mips.dds");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->width, 64);
    // The letters DXT1 as a little-endian number: 0x44 'D', 0x58 'X', 0x54 'T', 0x31 '1'.
    EXPECT_EQ(info->format, 0x31545844u);
}

TEST(PictureWriters, FilesReadBackAsWritten) {
    Picture picture;
    picture.width = 5;
    picture.height = 3;
    // The largest product, 14 * 0x0F1E2D = 0xD3A676, stays within 24 bits, so alpha is 0x80
    // throughout while the colours differ from pixel to pixel.
    for (int i = 0; i < 15; ++i) picture.argb.push_back(0x80000000u | static_cast<std::uint32_t>(i * 0x0F1E2D));
    // Block-compressed files get a picture of solid 4 x 4 blocks, which they keep.
    Picture blocks;
    blocks.width = 8;
    blocks.height = 4;
    // Columns 0 to 3 are one colour and columns 4 to 7 another, so the picture is exactly two
    // blocks. Their alphas differ as well, which the DXT5 case compares.
    for (int i = 0; i < 32; ++i) blocks.argb.push_back((i % 8) < 4 ? 0x80F80000u : 0x400000F8u);
    struct Case {
        FileKind kind;
        std::uint32_t format;
        bool alpha;
        int tolerance;
    } cases[] = {{FileKind::kPng, 21, true, 0},  {FileKind::kBmp, 21, true, 0},  {FileKind::kBmp, 22, false, 0},
                 {FileKind::kDds, 21, true, 0},  {FileKind::kJpeg, 22, false, 40}, {FileKind::kDds, 0x31545844u, false, 1},
                 {FileKind::kDds, 0x35545844u, true, 1}};
    for (const Case& c : cases) {
        // Format 21 is stored uncompressed even in a DDS file, so it can use the 5 x 3 picture,
        // whose sides are not multiples of four.
        bool blocky = c.kind == FileKind::kDds && c.format != 21;
        const Picture& source = blocky ? blocks : picture;
        std::vector<std::uint8_t> bytes;
        ASSERT_TRUE(EncodePicture(source, c.kind, c.format, &bytes)) << static_cast<int>(c.kind);
        // The name has no extension to go by, so the contents have to tell the reader what kind of
        // file it is.
        auto back = ReadPicture(bytes.data(), bytes.size(), "x");
        if (c.kind == FileKind::kDds && c.format == 21) {
            auto dds = ReadDds(bytes.data(), bytes.size());
            ASSERT_TRUE(dds);
            // 5 x 3 pixels of 4 bytes are 60, with no padding between rows, so the surface can be
            // compared with the source byte for byte.
            ASSERT_EQ(dds->surfaces[0].bytes.size(), 60u);
            EXPECT_EQ(0, std::memcmp(dds->surfaces[0].bytes.data(), picture.argb.data(), 60));
            continue;
        }
        ASSERT_TRUE(back) << static_cast<int>(c.kind) << " " << c.format;
        ASSERT_EQ(back->width, source.width);
        ASSERT_EQ(back->height, source.height);
        int worst = 0;
        for (std::size_t i = 0; i < source.argb.size(); ++i) {
            worst = std::max(worst, Difference(back->argb[i], source.argb[i], c.alpha));
        }
        EXPECT_LE(worst, c.tolerance) << static_cast<int>(c.kind) << " " << c.format;
    }
}

TEST(PictureReaders, DamagedFilesAreRefused) {
    // A small valid 24-bit BMP, 2 x 2.
    std::vector<std::uint8_t> bmp = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 2, 0,
                                     0,   0,   1, 0, 24, 0, 0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                     0,   0,   0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    // Pixels start at byte 54, blue first, and each row's 6 bytes are padded to 8. Pixel 0
    // therefore comes from the second stored row's 7, 8, 9, and pixel 3 from the first row's 4, 5,
    // 6.
    auto good = ReadBmp(bmp.data(), bmp.size());
    ASSERT_TRUE(good);
    EXPECT_EQ(good->argb[0], 0xFF090807u);  // bottom-up: the last row comes first
    EXPECT_EQ(good->argb[3], 0xFF060504u);
    // Each case changes one byte of the good file, so a refusal can only come from that field.
    // Byte 21 is the top byte of the little-endian width, which becomes 0x7F000002.
    struct Case {
        const char* what;
        std::size_t at;
        std::uint8_t value;
    } cases[] = {{"width huge", 21, 0x7F}, {"bits 7", 28, 7}, {"compression 9", 30, 9}, {"RLE8 with 24 bits", 30, 1},
                 {"header size 5", 14, 5}};
    for (const Case& c : cases) {
        auto bad = bmp;
        bad[c.at] = c.value;
        EXPECT_FALSE(ReadBmp(bad.data(), bad.size())) << c.what;
    }
    // The cuts leave nothing at all, part of the 14-byte file header, part of the info header, and
    // 6 of the 16 pixel bytes.
    for (std::size_t cut : {std::size_t{0}, std::size_t{10}, std::size_t{40}, std::size_t{60}}) {
        EXPECT_FALSE(ReadBmp(bmp.data(), cut)) << cut;
    }
    // As long as a complete DDS header, but without the "DDS " signature.
    std::vector<std::uint8_t> dds(128, 0);
    EXPECT_FALSE(ReadDds(dds.data(), dds.size()));
    // A DXT5 file whose mip count is far too large: the full chain of 3 levels at most, and a
    // file too short for them is refused.
    std::vector<std::uint8_t> lying(128 + 16, 0);
    const std::uint8_t header[] = {'D', 'D', 'S', ' ', 124, 0, 0, 0, 0, 0, 2, 0, 4, 0, 0, 0, 4, 0, 0, 0};
    std::memcpy(lying.data(), header, sizeof header);
    // The mip count, little-endian, reads 0xFF7FFFFF, which is negative if taken as a signed
    // number.
    lying[28] = 0xFF, lying[29] = 0xFF, lying[30] = 0x7F, lying[31] = 0xFF;
    // This flag says that the four-letter code at byte 84 is in use.
    lying[80] = 4;
    std::memcpy(&lying[84], "DXT5", 4);
    // A 4 x 4 picture has levels of 4, 2 and 1, each a single 16-byte block. Only the first fits
    // in the 16 bytes after the header.
    EXPECT_FALSE(ReadDds(lying.data(), lying.size()));
    EXPECT_FALSE(ReadPicture(lying.data(), lying.size(), "x.dds"));
    // Room for all three blocks: the same header is now accepted, with the count cut down to the
    // real chain.
    lying.resize(128 + 3 * 16);
    auto read = ReadDds(lying.data(), lying.size());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->levels, 3);
    EXPECT_TRUE(ReadPicture(lying.data(), lying.size(), "x.dds"));
    // A JPEG whose Huffman table counts more than 256 codes is refused before it is built.
    std::vector<std::uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xC4, 0x00, 0x13, 0x00};
    // These are the table's 16 counts, one per code length. With the two length bytes and the
    // table id they make up the segment's declared 0x13 = 19 bytes.
    for (int i = 0; i < 16; ++i) jpeg.push_back(i < 2 ? 0xFF : 0x00);  // 510 codes
    jpeg.insert(jpeg.end(), {0xFF, 0xD9});
    EXPECT_FALSE(ReadPicture(jpeg.data(), jpeg.size(), "x.jpg"));
    // The start marker is now at byte 5, so a check that looks for it only at byte 0 would let the
    // bad table through.
    jpeg.insert(jpeg.begin(), 5, 0xFF);  // fill bytes before the start marker
    EXPECT_FALSE(ReadWithStb(jpeg.data(), jpeg.size()));
    // Starts with the first four bytes of the PNG signature, but the rest of it is wrong.
    std::vector<std::uint8_t> junk = {0x89, 'P', 'N', 'G', 1, 2, 3, 4, 5, 6};
    EXPECT_FALSE(ReadPicture(junk.data(), junk.size(), "x.png"));
    EXPECT_FALSE(ReadPicture(nullptr, 0));
}

}  // namespace
