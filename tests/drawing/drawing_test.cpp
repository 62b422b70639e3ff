// 2D drawing read back from the drawing surface: exact where the rules are exact.
#include <cmath>
#include <set>

#include "drawing/drawing_module.h"
#include "images/image_fixture.h"
#include "quillon/drawing.h"
#include "support/window_capture.h"

namespace {

using namespace quillon;

class DrawingTest : public ImageTest {
protected:
    // The pixels of the given colour, as (x, y) pairs.
    std::set<std::pair<int, int>> PixelsOf(std::uint32_t colour) {
        // BackBuffer fills in the width, which turns the flat index into a position: index % width
        // is x and index / width is y. Alpha is masked off on both sides.
        int width = 0;
        auto pixels = BackBuffer(&width);
        std::set<std::pair<int, int>> found;
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            if ((pixels[i] & 0xFFFFFFu) == (colour & 0xFFFFFFu)) found.emplace(static_cast<int>(i) % width, static_cast<int>(i) / width);
        }
        return found;
    }
};

TEST_F(DrawingTest, BoxesDotsAndLines) {
    ClearScreen(0xFF000000u);
    SetInk(0xFFFF0000u, 0);
    // Right and bottom are exclusive, so columns and rows 10 to 19 are painted, 100 pixels. The
    // set orders by x and then y, so its first and last entries are opposite corners of the box.
    DrawBox(10, 10, 20, 20);
    auto box = PixelsOf(0xFF0000u);
    EXPECT_EQ(box.size(), 100u);
    EXPECT_EQ(*box.begin(), std::make_pair(10, 10));
    EXPECT_EQ(*box.rbegin(), std::make_pair(19, 19));

    SetInk(0xFF00FF00u, 0);
    DrawDot(3, 4);
    DrawDot(-1, 5);  // outside: nothing
    // An explicit colour overrides the ink for this dot and leaves the ink alone, so one green
    // pixel remains to be counted below.
    DrawDot(5, 6, 0xFF0000FFu);
    EXPECT_EQ(GetPoint(3, 4), 0xFF00FF00u);
    EXPECT_EQ(GetPoint(5, 6), 0xFF0000FFu);
    // Reading outside the surface gives 0, which differs from a black pixel read inside it, since
    // that carries its alpha.
    EXPECT_EQ(GetPoint(-1, 5), 0u);
    EXPECT_EQ(GetPoint(100000, 5), 0u);
    EXPECT_EQ(PixelsOf(0x00FF00u).size(), 1u);

    SetInk(0xFFFFFF00u, 0);
    // Unlike a box, a line includes its end point: 30 to 60 paints 31 pixels. The neighbours
    // checked below keep it one pixel thick.
    DrawLine(30, 40, 60, 40);
    DrawLine(70, 10, 70, 30);
    EXPECT_EQ(Pixel(30, 40), 0xFFFF00u);
    EXPECT_EQ(Pixel(45, 40), 0xFFFF00u);
    EXPECT_EQ(Pixel(60, 40), 0xFFFF00u);  // both end pixels, whichever way the line runs
    EXPECT_EQ(Pixel(61, 40), 0u);
    EXPECT_EQ(Pixel(70, 10), 0xFFFF00u);
    EXPECT_EQ(Pixel(70, 30), 0xFFFF00u);
    EXPECT_EQ(Pixel(70, 31), 0u);
    EXPECT_EQ(Pixel(30, 41), 0u);
    EXPECT_EQ(Pixel(30, 39), 0u);
}

TEST_F(DrawingTest, CirclesAndEllipses) {
    ClearScreen(0xFF000000u);
    SetInk(0xFFFFFFFFu, 0);
    // Small circles, pixel for pixel as the stepping rule gives them (worked out by hand).
    struct Small {
        int radius;
        std::set<std::pair<int, int>> offsets;
    } small[] = {
        {0, {{0, 0}}},
        {1, {{0, 1}, {0, -1}, {1, 0}, {-1, 0}}},
        {3, {{0, 3}, {0, -3}, {3, 0}, {-3, 0}, {1, 3}, {-1, 3}, {1, -3}, {-1, -3}, {3, 1}, {-3, 1}, {3, -1}, {-3, -1},
             {2, 3}, {-2, 3}, {2, -3}, {-2, -3}, {3, 2}, {-3, 2}, {3, -2}, {-3, -2}}},
    };
    for (const Small& c : small) {
        ClearScreen(0xFF000000u);
        DrawCircle(50, 50, c.radius);
        std::set<std::pair<int, int>> expected;
        for (auto [dx, dy] : c.offsets) expected.emplace(50 + dx, 50 + dy);
        // Comparing whole sets catches stray pixels as well as missing ones. Radius 3 paints 20
        // pixels and leaves out the corner offsets such as (3, 3).
        EXPECT_EQ(PixelsOf(0xFFFFFFu), expected) << "radius " << c.radius;
    }
    // Larger ones: symmetric in both axes and both diagonals, every pixel within one and a
    // half pixels of the true circle (the stepping rule runs a little wide of it towards the
    // diagonals), and no gaps (each pixel touches two others).
    for (int radius : {10, 37}) {
        ClearScreen(0xFF000000u);
        DrawCircle(100, 100, radius);
        auto points = PixelsOf(0xFFFFFFu);
        // Also guards the loop below, which would pass without checking anything if no pixel had
        // been drawn.
        ASSERT_GT(points.size(), static_cast<std::size_t>(4 * radius)) << radius;
        for (auto [x, y] : points) {
            int dx = x - 100, dy = y - 100;
            // Mirrors across the two axes and the two diagonals; as this holds for each drawn
            // pixel, it gives the full eightfold symmetry.
            for (auto mirrored : {std::pair{-dx, dy}, {dx, -dy}, {dy, dx}, {-dy, -dx}}) {
                EXPECT_TRUE(points.count({100 + mirrored.first, 100 + mirrored.second})) << radius << ": " << dx << "," << dy;
            }
            EXPECT_LT(std::abs(std::sqrt(dx * dx + dy * dy) - radius), 1.5) << radius << ": " << dx << "," << dy;
            int neighbours = 0;
            for (int nx = -1; nx <= 1; ++nx) {
                // The test on nx and ny leaves out the pixel itself, so a lone dot counts no
                // neighbours.
                for (int ny = -1; ny <= 1; ++ny) neighbours += (nx || ny) && points.count({x + nx, y + ny});
            }
            EXPECT_GE(neighbours, 2) << radius << ": a gap next to " << dx << "," << dy;
        }
    }

    // An ellipse: a closed, continuous outline on the true curve, reaching its four extremes.
    for (auto [a, b] : {std::pair{40, 15}, {7, 30}, {1, 1}}) {
        ClearScreen(0xFF000000u);
        DrawEllipse(200, 150, a, b);
        auto points = PixelsOf(0xFFFFFFu);
        for (auto extreme : {std::pair{200 + a, 150}, {200 - a, 150}, {200, 150 + b}, {200, 150 - b}}) {
            EXPECT_TRUE(points.count(extreme)) << a << "x" << b << " misses " << extreme.first << "," << extreme.second;
        }
        for (auto [x, y] : points) {
            // Dividing by the half-axes maps the ellipse onto the unit circle, so a pixel on the
            // curve has a radial value of 1.
            double dx = (x - 200.0) / a, dy = (y - 150.0) / b;
            double radial = std::sqrt(dx * dx + dy * dy);
            // The tolerance is a pixel and a half on the shorter axis, in scaled units: for 40 x
            // 15 it is 1.5 / 15 = 0.1. On the longer axis that allows 4 pixels.
            EXPECT_NEAR(radial, 1.0, 1.5 / std::min(a, b)) << x << "," << y;
            int neighbours = 0;
            for (int nx = -1; nx <= 1; ++nx) {
                for (int ny = -1; ny <= 1; ++ny) neighbours += (nx || ny) && points.count({x + nx, y + ny});
            }
            EXPECT_GE(neighbours, 2) << "a gap next to " << x << "," << y;
        }
    }
}

TEST_F(DrawingTest, GradientBoxCorners) {
    ClearScreen(0xFF000000u);
    // The colours go bottom left, top left, bottom right, top right, as the four corner checks
    // below show.
    DrawGradientBox(10, 10, 110, 60, 0xFF0000FFu, 0xFFFF0000u, 0xFFFFFFFFu, 0xFF00FF00u);
    // Compares the three colour channels and skips alpha. Corner pixels lie slightly inside the
    // exact corner, so the blend has already moved: over 50 rows a channel can change by about 5 a
    // row, which the margin of 8 covers.
    auto near = [](std::uint32_t a, std::uint32_t b) {
        for (int shift = 0; shift < 24; shift += 8) {
            if (std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255)) > 8) return false;
        }
        return true;
    };
    EXPECT_TRUE(near(Pixel(10, 10), 0xFF0000u)) << std::hex << Pixel(10, 10);
    EXPECT_TRUE(near(Pixel(109, 10), 0x00FF00u)) << std::hex << Pixel(109, 10);
    EXPECT_TRUE(near(Pixel(10, 59), 0x0000FFu)) << std::hex << Pixel(10, 59);
    EXPECT_TRUE(near(Pixel(109, 59), 0xFFFFFFu)) << std::hex << Pixel(109, 59);
    EXPECT_EQ(Pixel(9, 10), 0u);
    EXPECT_EQ(Pixel(110, 59), 0u);
}

TEST_F(DrawingTest, CopyAreaOverItselfAndClipped) {
    ClearScreen(0xFF000000u);
    for (int y = 0; y < 20; ++y) {
        // Encodes the position in the colour, x * 12 in green and y * 12 in blue. The largest
        // value is 19 * 12 = 228, so nothing overflows its channel and no two pixels of the patch
        // match.
        for (int x = 0; x < 20; ++x) DrawDot(40 + x, 40 + y, 0xFF000000u | static_cast<std::uint32_t>(x * 12 << 8 | y * 12));
    }
    auto before = BackBuffer();
    // The arguments are target, size, source. Rows 50 to 59 are both read and written, so a plain
    // top-down copy would repeat the first ten rows; comparing with the picture taken beforehand
    // catches that.
    CopyArea(40, 50, 20, 20, 40, 40);  // down by 10, overlapping
    int width = 0;
    auto after = BackBuffer(&width);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            ASSERT_EQ(after[static_cast<std::size_t>((50 + y) * width + 40 + x)], before[static_cast<std::size_t>((40 + y) * width + 40 + x)]);
        }
    }
    // Rectangles reaching outside the surface are clipped, not read or written outside it.
    CopyArea(-5, -5, 30, 30, 40, 40);
    // Clipping the target's left and top must move the source by the same amount: target (0, 0) is
    // 5 in from (-5, -5), so it takes source (45, 45).
    EXPECT_EQ(GetPoint(0, 0), GetPoint(45, 45));
    CopyArea(630, 470, 100, 100, 0, 0);
    // The surface ends at 640 x 480, so 10 x 10 pixels of the target remain and the last one takes
    // source (9, 9).
    EXPECT_EQ(GetPoint(639, 479), GetPoint(9, 9));
    CopyArea(0, 0, 100, 100, 600, 450);
    // Here the source runs out: 40 x 30 pixels are left from (600, 450), and the last lands on
    // (39, 29).
    EXPECT_EQ(GetPoint(39, 29), GetPoint(639, 479));
}

TEST_F(DrawingTest, LockedPixelsAndColours) {
    ClearScreen(0xFF000000u);
    EXPECT_EQ(GetPixelsPointer(), 0);
    LockPixels();
    ASSERT_NE(GetPixelsPointer(), 0);
    EXPECT_EQ(GetPixelDepth(), 4);
    // The pitch is in bytes and is added while the address is still an integer. After the cast,
    // the index counts 32-bit pixels, which relies on the depth of 4 checked above.
    auto* row = reinterpret_cast<std::uint32_t*>(GetPixelsPointer() + 7 * GetPixelsPitch());
    row[9] = 0xFF123456u;
    DrawDot(10, 7, 0xFF654321u);  // inside the explicit lock
    EXPECT_EQ(GetPoint(9, 7), 0xFF123456u);
    UnlockPixels();
    EXPECT_EQ(GetPixelsPointer(), 0);
    EXPECT_EQ(Pixel(9, 7), 0x123456u);
    EXPECT_EQ(Pixel(10, 7), 0x654321u);

    EXPECT_EQ(MakeColor(255, 0, 0), 0xFFFF0000u);
    // Channels wrap to eight bits instead of being capped: 300 & 255 = 44, which is 0x2C.
    EXPECT_EQ(MakeColor(300, 0, 0), 0xFF2C0000u);
    EXPECT_EQ(GetColorGreen(0x12345678u), 0x56);
    EXPECT_EQ(GetColorRed(0x12345678u), 0x34);
    EXPECT_EQ(GetColorBlue(0x12345678u), 0x78);
    // The cursor is moved first so that the check after ClearScreen proves a reset and does not
    // just find the starting value.
    record().cursorX = record().cursorY = 9;
    ClearScreen(0xFF101010u);
    EXPECT_EQ(record().cursorX, 0);
    EXPECT_EQ(Pixel(300, 300), 0x101010u);
}

TEST_F(DrawingTest, OnScreenLockedWritesShowInThePresentedFrame) {
    ClearScreen(0xFF000000u);
    LockPixels();
    auto* row = reinterpret_cast<std::uint32_t*>(GetPixelsPointer() + 20 * GetPixelsPitch());
    for (int x = 0; x < 30; ++x) row[x] = 0xFFFF8000u;
    // The lock ends before the frame is presented, so the direct writes are in the back buffer by
    // then. Row 21 stays black, which shows that the row offset also holds on screen.
    UnlockPixels();
    SetFrameRateLimit(0);
    PresentFrame();
    auto shown = quillon::testing::CaptureWindow(record().window, 640, 480);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[20 * 640 + 5] & 0xFFFFFFu, 0xFF8000u);
    EXPECT_EQ(shown[21 * 640 + 5] & 0xFFFFFFu, 0u);
}

}  // namespace
