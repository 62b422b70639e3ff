/*
 * Draws small scenes with known colours through the device and compares the pixels that come back.
 * Most tests clear the target, set states or bind resources, draw quads or primitives, and read
 * single pixels, which ties each rule of the pipeline to a number that can be worked out by hand.
 * They start from the fixture's default states and change only what they are about. Colours are
 * written as 0xAARRGGBB. References obtained in a test are released there, bound textures and
 * buffers after they have been unbound. The last test converts pixel formats in plain memory and
 * needs no device.
 */
#include <cstdlib>

#include "gfx_fixture.h"
#include "platform/gfx/device_state.h"

namespace gfxtest {
namespace {

// Compares two colours one byte at a time, alpha included unless the caller masks it off. With a
// tolerance of 1, 0x7F matches 0x80 but not 0x81. Used where blending or modulation may round
// either way.
bool Near(std::uint32_t a, std::uint32_t b, int tolerance) {
    for (int shift = 0; shift < 32; shift += 8) {
        int ca = static_cast<int>((a >> shift) & 255), cb = static_cast<int>((b >> shift) & 255);
        if (std::abs(ca - cb) > tolerance) return false;
    }
    return true;
}

TEST_F(DeviceTest, ClearFillsTheTargetAndOnlyTheRectangles) {
    ASSERT_EQ(device->Clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFF102030, 1.0f, 0), kOk);
    for (std::uint32_t p : BackBufferPixels()) ASSERT_EQ(p, 0xFF102030u);
    // Right and bottom are exclusive: the rectangle covers x from 10 to 19 and y from 5 to 7. The
    // checks below take both inner corners and a neighbour just past the right, bottom and left
    // edges.
    Rect rect{10, 5, 20, 8};
    ASSERT_EQ(device->Clear(1, &rect, kClearTarget, 0xFFFF0000, 1.0f, 0), kOk);
    EXPECT_EQ(Pixel(10, 5), 0xFFFF0000u);
    EXPECT_EQ(Pixel(19, 7), 0xFFFF0000u);
    EXPECT_EQ(Pixel(20, 7), 0xFF102030u);
    EXPECT_EQ(Pixel(19, 8), 0xFF102030u);
    EXPECT_EQ(Pixel(9, 5), 0xFF102030u);
}

TEST_F(DeviceTest, BackBufferLockShowsRowZeroAtTheTopInBgraOrder) {
    device->Clear(0, nullptr, kClearTarget, 0xFF0000FF, 1.0f, 0);
    // Only row 0 gets a second colour, so an image returned upside down would show blue in the
    // first bytes. The four bytes of that colour all differ from a swapped order's, except for red
    // and alpha, which are both 0xFF.
    Rect top{0, 0, kWidth, 1};
    device->Clear(1, &top, kClearTarget, 0xFFFF8040, 1.0f, 0);
    Surface* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, 0, &back), kOk);
    LockedRect locked;
    ASSERT_EQ(back->Lock(&locked, nullptr, 0), kOk);
    const auto* bytes = static_cast<const std::uint8_t*>(locked.bits);
    EXPECT_EQ(locked.pitch, kWidth * 4);
    EXPECT_EQ(bytes[0], 0x40);  // B
    EXPECT_EQ(bytes[1], 0x80);  // G
    EXPECT_EQ(bytes[2], 0xFF);  // R
    EXPECT_EQ(bytes[3], 0xFF);  // A
    // The next row starts one pitch further on and still holds the first clear, whose blue byte is
    // 0xFF and whose red byte is 0.
    EXPECT_EQ(bytes[locked.pitch + 0], 0xFF);
    EXPECT_EQ(bytes[locked.pitch + 2], 0x00);
    // Writing through the lock reaches the back buffer.
    static_cast<std::uint8_t*>(locked.bits)[locked.pitch * 2 + 4 * 3 + 1] = 0x77;
    back->Unlock();
    back->Release();
    // The byte written was row 2, pixel 3, offset 1, which is green. Only that channel changes, so
    // 0xFF0000FF becomes 0xFF0077FF.
    EXPECT_EQ(Pixel(3, 2), 0xFF0077FFu);
}

TEST_F(DeviceTest, PointFilteredQuadPutsEachTexelOnOnePixel) {
    std::vector<std::uint32_t> texels(4 * 3);
    // Each texel gets its own colour, with i * 20 + 10 in red and i in green. Texel 5 is
    // 0xFF6E0500, and the largest red, 230, still fits a byte. A shift by one texel in either
    // direction therefore shows.
    for (int i = 0; i < 12; ++i) texels[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 20 + 10) << 16 | static_cast<std::uint32_t>(i) << 8;
    Texture* texture = MakeTexture(4, 3, texels);
    device->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0);
    device->SetTexture(0, texture);
    DrawQuad(10, 2, 4, 3, 0xFFFFFFFF);
    auto pixels = BackBufferPixels();
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            bool inside = x >= 10 && x < 14 && y >= 2 && y < 5;
            // Goes back from the pixel to its texel: pixel 11, 3 is column 1 of row 1, index 1 * 4
            // + 1 = 5. Outside the quad the clear colour must remain, so a quad one pixel too
            // large fails as well.
            std::uint32_t expected = inside ? texels[static_cast<std::size_t>(y - 2) * 4 + (x - 10)] : 0xFF000000u;
            ASSERT_EQ(pixels[static_cast<std::size_t>(y) * kWidth + x], expected) << x << ", " << y;
        }
    }
    device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(DeviceTest, SourceAlphaBlending) {
    device->Clear(0, nullptr, kClearTarget, 0xFF0000FF, 1.0f, 0);
    device->SetRenderState(kRsAlphaBlendEnable, 1);
    // 5 is source alpha and 6 is its inverse. With alpha 0x80, or 128 / 255, red becomes 255 * 128
    // / 255 = 128 and the blue behind it 255 * 127 / 255 = 127, hence 0x0080007F.
    device->SetRenderState(kRsSrcBlend, 5);
    device->SetRenderState(kRsDestBlend, 6);
    device->SetTextureStageState(0, kTssAlphaOp, kTopSelectArg2);  // alpha from the vertex colour
    DrawQuad(0, 0, 8, 8, 0x80FF0000);
    EXPECT_TRUE(Near(Pixel(4, 4) & 0x00FFFFFF, 0x0080007F, 1)) << std::hex << Pixel(4, 4);
}

TEST_F(DeviceTest, RenderTargetSampledAsTextureIsUpright) {
    Texture* target = MakeTexture(8, 8, {}, kUsageRenderTarget);
    ASSERT_NE(target, nullptr);
    Surface* surface = nullptr;
    ASSERT_EQ(target->GetSurfaceLevel(0, &surface), kOk);
    Surface* back = nullptr;
    // The current target is kept so that it can be put back before the texture is sampled.
    device->GetRenderTarget(0, &back);
    ASSERT_EQ(device->SetRenderTarget(0, surface), kOk);
    // The halves differ in colour because OpenGL counts rows from the bottom: a missing flip
    // between drawing and sampling would swap them. Rows 3 and 4 below check both sides of the
    // seam.
    Rect top{0, 0, 8, 4}, bottom{0, 4, 8, 8};
    device->Clear(1, &top, kClearTarget, 0xFFFF0000, 1.0f, 0);
    device->Clear(1, &bottom, kClearTarget, 0xFF00FF00, 1.0f, 0);
    device->SetRenderTarget(0, back);
    device->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0);
    device->SetTexture(0, target);
    DrawQuad(0, 0, 8, 8, 0xFFFFFFFF);
    EXPECT_EQ(Pixel(3, 0), 0xFFFF0000u);
    EXPECT_EQ(Pixel(3, 3), 0xFFFF0000u);
    EXPECT_EQ(Pixel(3, 4), 0xFF00FF00u);
    EXPECT_EQ(Pixel(3, 7), 0xFF00FF00u);
    device->SetTexture(0, nullptr);
    surface->Release();
    back->Release();
    target->Release();
}

TEST_F(DeviceTest, ScreenClockwiseTrianglesAreFrontFaces) {
    // Clockwise as the player sees it: top-left, top-right, bottom-left.
    ScreenVertex triangle[3] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                {20, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                {0, 20, 0.5f, 1, 0xFFFFFFFF, 0, 0}};
    // The pixel at 3, 3 lies well inside the triangle, so its colour tells whether the triangle
    // was culled. The clear in each pass removes what the one before it drew.
    struct Case {
        std::uint32_t cull;
        bool drawn;
    } cases[] = {{1, true}, {3, true}, {2, false}};  // none, counter-clockwise (default), clockwise
    for (const Case& c : cases) {
        device->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0);
        device->SetRenderState(kRsCullMode, c.cull);
        device->DrawPrimitiveUP(kTriangleList, 1, triangle, sizeof(ScreenVertex));
        EXPECT_EQ(Pixel(3, 3) == 0xFFFFFFFFu, c.drawn) << "cull mode " << c.cull;
    }
}

TEST_F(DeviceTest, DepthTestKeepsTheNearerQuad) {
    device->Clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFF000000, 1.0f, 0);
    DrawQuad(0, 0, 10, 10, 0xFFFF0000, 0.3f);
    // Behind the first quad, 0.6 against 0.3, so the default depth test must reject it. No depth
    // state is set before this; the test relies on depth testing being on from the start.
    DrawQuad(0, 0, 10, 10, 0xFF00FF00, 0.6f);
    EXPECT_EQ(Pixel(5, 5), 0xFFFF0000u);
    device->SetRenderState(kRsZFunc, 8);  // always
    DrawQuad(0, 0, 10, 10, 0xFF00FF00, 0.6f);
    EXPECT_EQ(Pixel(5, 5), 0xFF00FF00u);
}

TEST_F(DeviceTest, StencilMasksLaterDraws) {
    device->Clear(0, nullptr, kClearTarget | kClearStencil | kClearZBuffer, 0xFF000000, 1.0f, 0);
    // The first quad passes everywhere and writes the reference 1 into the stencil of a 5 by 5
    // corner. Colour writes are off for it, so it leaves a mask and no picture.
    device->SetRenderState(kRsStencilEnable, 1);
    device->SetRenderState(kRsStencilFunc, 8);
    device->SetRenderState(kRsStencilPass, 3);  // replace
    device->SetRenderState(kRsStencilRef, 1);
    device->SetRenderState(kRsColorWriteEnable, 0);
    DrawQuad(0, 0, 5, 5, 0xFFFFFFFF);
    // Colour writes have to come back on here, or the second quad would pass the stencil test and
    // still show nothing.
    device->SetRenderState(kRsColorWriteEnable, 0xF);
    device->SetRenderState(kRsStencilFunc, 3);  // equal
    // 1 keeps the stencil as it is, so the second draw only reads the mask.
    device->SetRenderState(kRsStencilPass, 1);
    DrawQuad(0, 0, 10, 10, 0xFF00FF00);
    EXPECT_EQ(Pixel(2, 2), 0xFF00FF00u);
    // Inside the second quad but outside the mask, where the stencil still holds the cleared 0.
    EXPECT_EQ(Pixel(7, 7), 0xFF000000u);
}

TEST_F(DeviceTest, AlphaTestDiscardsBelowTheReference) {
    device->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0);
    // Alpha is taken from the vertex colour alone, so the two quads reach the test with exactly
    // 0x7F and 0x80, one below the reference and one equal to it.
    device->SetTextureStageState(0, kTssAlphaOp, kTopSelectArg2);
    device->SetRenderState(kRsAlphaTestEnable, 1);
    device->SetRenderState(kRsAlphaFunc, 7);  // greater or equal
    device->SetRenderState(kRsAlphaRef, 0x80);
    DrawQuad(0, 0, 4, 4, 0x7FFF0000);
    DrawQuad(4, 0, 4, 4, 0x80FF0000);
    EXPECT_EQ(Pixel(1, 1), 0xFF000000u);
    EXPECT_EQ(Pixel(5, 1) & 0x00FFFFFF, 0x00FF0000u);
}

TEST_F(DeviceTest, TextureStageOperations) {
    Texture* texture = MakeTexture(1, 1, {0x80402010});
    device->SetTexture(0, texture);
    struct Case {
        std::uint32_t op, arg1, arg2;
        std::uint32_t tfactor;
        // Worked from texture 0x402010 with alpha 0x80 and diffuse 0x808080. For red, modulate
        // gives 0x40 * 0x80 / 255 = 0x20, add 0x40 + 0x80 = 0xC0, subtract 0x80 - 0x40 = 0x40, and
        // complement 0xFF - 0x40 = 0xBF. Blending by texture alpha over a black factor halves the
        // texture.
        std::uint32_t expected;  // RGB
    } cases[] = {
        {kTopSelectArg1, kTaTexture, kTaDiffuse, 0, 0x402010},
        {kTopSelectArg2, kTaTexture, kTaDiffuse, 0, 0x808080},
        {kTopModulate, kTaTexture, kTaDiffuse, 0, 0x201008},
        {kTopModulate2x, kTaTexture, kTaDiffuse, 0, 0x402010},
        {kTopAdd, kTaTexture, kTaDiffuse, 0, 0xC0A090},
        {kTopSubtract, kTaDiffuse, kTaTexture, 0, 0x406070},
        {kTopSelectArg1, kTaTFactor, kTaDiffuse, 0xFF123456, 0x123456},
        {kTopSelectArg1, kTaTexture | kTaComplement, kTaDiffuse, 0, 0xBFDFEF},
        {kTopSelectArg1, kTaTexture | kTaAlphaReplicate, kTaDiffuse, 0, 0x808080},
        {kTopBlendTextureAlpha, kTaTexture, kTaTFactor, 0xFF000000, 0x201008},
    };
    for (const Case& c : cases) {
        // All three stage states and the factor are set for each row, since states stay on the
        // device from one pass to the next.
        device->SetTextureStageState(0, kTssColorOp, c.op);
        device->SetTextureStageState(0, kTssColorArg1, c.arg1);
        device->SetTextureStageState(0, kTssColorArg2, c.arg2);
        device->SetRenderState(kRsTextureFactor, c.tfactor);
        device->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0);
        DrawQuad(0, 0, 2, 2, 0xFF808080);
        // 0x80 is slightly more than half of 255, so the products are not whole numbers and may
        // round either way.
        EXPECT_TRUE(Near(Pixel(0, 0) & 0xFFFFFF, c.expected, 1))
            << "op " << c.op << ": " << std::hex << Pixel(0, 0) << " expected " << c.expected;
    }
    device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(DeviceTest, UserMemoryDrawsSharingStateAreMerged) {
    device->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0);
    // Sends off the clear and anything still waiting, so that the count taken next covers only the
    // quads below.
    device->Flush();
    std::uint64_t before = device->DrawCallCount();
    // Eight quads to a row, 8 pixels apart across and 6 down, with gaps between them. They share
    // all states, so the 50 calls must reach the driver as one.
    for (int i = 0; i < 50; ++i) DrawQuad(static_cast<float>(i % 8) * 8, static_cast<float>(i / 8) * 6, 4, 4, 0xFFFFFFFF);
    device->Flush();
    EXPECT_EQ(device->DrawCallCount() - before, 1u);
    DrawQuad(0, 0, 2, 2, 0xFFFFFFFF);
    device->SetRenderState(kRsAlphaBlendEnable, 1);  // a change ends the run
    DrawQuad(0, 0, 2, 2, 0xFFFFFFFF);
    device->Flush();
    // One call for the first run, and one for each side of the state change: 3 in all.
    EXPECT_EQ(device->DrawCallCount() - before, 3u);
    // This is inside quad 19, which is column 3 of row 2 and starts at 24, 12. Merging must keep
    // each quad's own position.
    EXPECT_EQ(Pixel(8 * 3 + 1, 6 * 2 + 1), 0xFFFFFFFFu);
}

// What pasting one picture at a time does: every draw sets its states, some of which the
// previous draw had put back.
TEST_F(DeviceTest, StatesChangedAndChangedBackKeepDrawsMerged) {
    Texture* red = MakeTexture(1, 1, {0xFFFF0000});
    Texture* green = MakeTexture(1, 1, {0xFF00FF00});
    device->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0);
    device->SetTexture(0, red);
    device->Flush();
    std::uint64_t before = device->DrawCallCount();
    for (int i = 0; i < 10; ++i) {
        // Blending is off again after each draw and turned on here, and the texture goes to green
        // and back. At the moment of each draw the states are the same as for the one before, so
        // none of these changes may end the run.
        device->SetRenderState(kRsAlphaBlendEnable, 1);
        device->SetTexture(0, green);
        device->SetTexture(0, red);
        DrawQuad(static_cast<float>(i) * 4, 0, 4, 4, 0xFFFFFFFF);
        device->SetRenderState(kRsAlphaBlendEnable, 0);
    }
    device->Flush();
    EXPECT_EQ(device->DrawCallCount() - before, 1u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(Pixel(i * 4 + 1, 1), 0xFFFF0000u) << "quad " << i;

    // A run ended by a different state is drawn with the states its own draws had, even when
    // its texture has been given up meanwhile.
    device->SetTexture(0, green);
    // Starts a second run, with the green texture and blending off. It is not flushed yet when the
    // texture is given up.
    DrawQuad(0, 8, 4, 4, 0xFFFFFFFF);
    device->SetTexture(0, red);
    // Gives up the test's own reference while the waiting run still needs the texture. The run has
    // to keep it alive until it is drawn, or the green pixel below would be lost.
    green->Release();
    device->SetRenderState(kRsTextureFactor, 0xFF0000FF);
    device->SetTextureStageState(0, kTssColorOp, kTopSelectArg1);
    device->SetTextureStageState(0, kTssColorArg1, kTaTFactor);
    DrawQuad(4, 8, 4, 4, 0xFFFFFFFF);
    device->Flush();
    // The ten merged quads, the green one and the one coloured by the factor.
    EXPECT_EQ(device->DrawCallCount() - before, 3u);
    EXPECT_EQ(Pixel(1, 9), 0xFF00FF00u);
    EXPECT_EQ(Pixel(5, 9), 0xFF0000FFu);
    device->SetTextureStageState(0, kTssColorOp, kTopModulate);
    device->SetTextureStageState(0, kTssColorArg1, kTaTexture);
    device->SetTexture(0, nullptr);
    red->Release();
}

// Runs whose vertices are all opaque white skip the diffuse colour; a run that mixes in other
// colours must still modulate by them, whichever came first.
TEST_F(DeviceTest, WhiteAndColouredVerticesModulateAlikeInOneRun) {
    Texture* texture = MakeTexture(1, 1, {0xFF804020});
    device->SetTexture(0, texture);
    device->SetTextureStageState(0, kTssColorOp, kTopModulate);
    device->SetTextureStageState(0, kTssColorArg1, kTaTexture);
    device->SetTextureStageState(0, kTssColorArg2, kTaDiffuse);
    // Both orders are tried, because the choice to leave out the diffuse colour has to hold for
    // the whole run and not only for the vertices seen first.
    for (bool whiteFirst : {true, false}) {
        device->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0);
        DrawQuad(0, 0, 4, 4, whiteFirst ? 0xFFFFFFFF : 0xFF808080);
        DrawQuad(4, 0, 4, 4, whiteFirst ? 0xFF808080 : 0xFFFFFFFF);
        // The two quads cover x from 0 to 3 and from 4 to 7, so the white one is read at 1 or 5
        // depending on the order.
        std::uint32_t white = Pixel(whiteFirst ? 1 : 5, 1), grey = Pixel(whiteFirst ? 5 : 1, 1);
        EXPECT_EQ(white & 0xFFFFFF, 0x804020u) << "white first: " << whiteFirst;
        // Half grey halves the texture: 0x80 * 0x80 / 255 is about 0x40. If the run were treated
        // as white, this quad would show 0x804020 instead.
        EXPECT_TRUE(Near(grey & 0xFFFFFF, 0x402010, 1)) << std::hex << grey;
    }
    device->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0);
    // A run of white alone, the case in which the diffuse colour can be skipped. The full value is
    // compared, so alpha has to be 0xFF as well.
    DrawQuad(0, 0, 4, 4, 0xFFFFFFFF);
    EXPECT_EQ(Pixel(1, 1), 0xFF804020u);
    device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(DeviceTest, StatesReadBackByNumber) {
    std::uint32_t value = 0;
    device->SetRenderState(200, 1234);  // a state the device keeps without acting on it
    ASSERT_EQ(device->GetRenderState(200, &value), kOk);
    EXPECT_EQ(value, 1234u);
    device->GetRenderState(kRsZEnable, &value);
    // From here the values are the device's defaults, as the test has set none of them: depth
    // testing on, the magnifying filter at 1, and stage 1 disabled.
    EXPECT_EQ(value, 1u);
    device->GetSamplerState(3, kSsMagFilter, &value);
    EXPECT_EQ(value, 1u);
    device->GetTextureStageState(1, kTssColorOp, &value);
    EXPECT_EQ(value, kTopDisable);
    // State numbers run from 0 to one below the count, so the count itself is the first to be
    // refused.
    EXPECT_EQ(device->SetRenderState(kRenderStateCount, 0), kInvalidCall);
}

TEST_F(DeviceTest, BufferDrawsWithBaseVertex) {
    device->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0);
    VertexBuffer* vb = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(sizeof(ScreenVertex) * 8, 0, kScreenVertexFormat, kPoolManaged, &vb), kOk);
    ScreenVertex* v = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, reinterpret_cast<void**>(&v), 0), kOk);
    for (int q = 0; q < 2; ++q) {
        // Pixel centres lie on whole coordinates for these vertices, so the edges are moved back
        // by half a pixel. The second quad runs from 9.5 to 13.5 and covers exactly pixels 10 to
        // 13.
        float x = q * 10.0f - 0.5f;
        std::uint32_t c = q ? 0xFF00FF00 : 0xFFFF0000;
        v[q * 4 + 0] = {x, -0.5f, 0.5f, 1, c, 0, 0};
        v[q * 4 + 1] = {x + 4, -0.5f, 0.5f, 1, c, 0, 0};
        v[q * 4 + 2] = {x, 3.5f, 0.5f, 1, c, 0, 0};
        v[q * 4 + 3] = {x + 4, 3.5f, 0.5f, 1, c, 0, 0};
    }
    vb->Unlock();
    IndexBuffer* ib = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(12, 0, kIndex16, kPoolManaged, &ib), kOk);
    std::uint16_t* idx = nullptr;
    ib->Lock(0, 0, reinterpret_cast<void**>(&idx), 0);
    // Two triangles sharing the edge between vertices 1 and 2. Both go clockwise on the screen,
    // which the default cull mode needs. Six indices of 2 bytes make up the 12 bytes of the
    // buffer.
    const std::uint16_t list[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(idx, list, sizeof list);
    ib->Unlock();
    device->SetStreamSource(0, vb, 0, sizeof(ScreenVertex));
    device->SetIndices(ib);
    // The base vertex 4 is added to each index, so 0 to 3 pick vertices 4 to 7, the green quad.
    // The first quad must stay undrawn.
    ASSERT_EQ(device->DrawIndexedPrimitive(kTriangleList, 4, 0, 4, 0, 2), kOk);
    EXPECT_EQ(Pixel(1, 1), 0xFF000000u);
    EXPECT_EQ(Pixel(11, 1), 0xFF00FF00u);
    // Reads the vertices in order from number 0 and ignores the indices, which draws the red quad
    // as a strip.
    ASSERT_EQ(device->DrawPrimitive(kTriangleStrip, 0, 2), kOk);
    EXPECT_EQ(Pixel(1, 1), 0xFFFF0000u);
    // Parts locked after the first upload reach the device, two apart as well as one.
    auto recolour = [&](int quad, std::uint32_t colour) {
        ScreenVertex* part = nullptr;
        // Locks just the four vertices of one quad, with offset and size in bytes: quad 1 starts
        // at 4 * sizeof(ScreenVertex). A failed ASSERT here leaves only the lambda, not the test.
        ASSERT_EQ(vb->Lock(static_cast<std::uint32_t>(quad * 4 * sizeof(ScreenVertex)), 4 * sizeof(ScreenVertex),
                           reinterpret_cast<void**>(&part), 0),
                  kOk);
        for (int i = 0; i < 4; ++i) part[i].colour = colour;
        vb->Unlock();
    };
    recolour(1, 0xFF0000FF);
    ASSERT_EQ(device->DrawIndexedPrimitive(kTriangleList, 4, 0, 4, 0, 2), kOk);
    EXPECT_EQ(Pixel(11, 1), 0xFF0000FFu);
    // Two separate parts are changed with no draw between them, so both have to be remembered
    // until the next upload.
    recolour(0, 0xFFFFFFFF);
    recolour(1, 0xFF00FFFF);
    ASSERT_EQ(device->DrawPrimitive(kTriangleStrip, 0, 2), kOk);
    ASSERT_EQ(device->DrawIndexedPrimitive(kTriangleList, 4, 0, 4, 0, 2), kOk);
    EXPECT_EQ(Pixel(1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(11, 1), 0xFF00FFFFu);
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetIndices(nullptr);
    vb->Release();
    ib->Release();
}

TEST_F(DeviceTest, SurfaceCopiesAndFills) {
    Surface* plain = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(4, 4, kR5G6B5, kPoolSystemMemory, &plain), kOk);
    ASSERT_EQ(device->ColorFill(plain, nullptr, 0xFFFF0000), kOk);
    LockedRect locked;
    ASSERT_EQ(plain->Lock(&locked, nullptr, 0), kOk);
    // Red fills the top five bits of a 16-bit pixel, so full red is 0xF800.
    EXPECT_EQ(static_cast<std::uint16_t*>(locked.bits)[0], 0xF800);
    plain->Unlock();
    Surface* back = nullptr;
    device->GetBackBuffer(0, 0, 0, &back);
    device->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0);
    // The 4 by 4 source is stretched to 8 by 8, covering 8 to 15 both ways. Pixel 16, 16 is the
    // first one past the corner and keeps the clear colour.
    Rect target{8, 8, 16, 16};
    ASSERT_EQ(device->StretchRect(plain, nullptr, back, &target, 1), kOk);
    EXPECT_EQ(Pixel(8, 8), 0xFFFF0000u);
    EXPECT_EQ(Pixel(15, 15), 0xFFFF0000u);
    EXPECT_EQ(Pixel(16, 16), 0xFF000000u);
    // The left edge lies outside the source, and the copy has to be refused rather than clipped.
    Rect bad{-1, 0, 4, 4};
    EXPECT_EQ(device->StretchRect(plain, &bad, back, nullptr, 1), kInvalidCall);
    Surface* copy = nullptr;
    // The copy has the size of the back buffer, as the data is carried over without scaling.
    device->CreateOffscreenPlainSurface(kWidth, kHeight, kA8R8G8B8, kPoolSystemMemory, &copy);
    ASSERT_EQ(device->GetRenderTargetData(back, copy), kOk);
    copy->Lock(&locked, nullptr, kLockReadOnly);
    // Pixel 9, 9, inside the stretched area. The index counts in pixels and takes the rows to be
    // kWidth pixels apart with no padding.
    EXPECT_EQ(static_cast<std::uint32_t*>(locked.bits)[9 * kWidth + 9], 0xFFFF0000u);
    copy->Unlock();
    copy->Release();
    back->Release();
    plain->Release();
}

TEST_F(DeviceTest, EveryPrimitiveTypeDraws) {
    auto v = [](float x, float y) { return ScreenVertex{x, y, 0.5f, 1, 0xFFFFFFFF, 0, 0}; };
    struct Case {
        const char* name;
        // The count is in primitives, not vertices. Two triangles take four vertices as a strip or
        // a fan, and two lines take three as a line strip.
        std::uint32_t type, count;
        std::vector<ScreenVertex> vertices;
        // Chosen to lie on a late part of the primitive where there is more than one: the second
        // point, the second line of the strip, the second triangle of the triangle strip.
        int x, y;  // a pixel the primitive covers
    } cases[] = {
        {"points", kPointList, 2, {v(3, 3), v(9, 9)}, 9, 9},
        {"lines", kLineList, 1, {v(0, 5.0f), v(20, 5.0f)}, 10, 5},
        {"line strip", kLineStrip, 2, {v(0, 5.0f), v(20, 5.0f), v(20, 20)}, 20, 12},
        {"triangles", kTriangleList, 1, {v(0, 0), v(20, 0), v(0, 20)}, 3, 3},
        {"strip", kTriangleStrip, 2, {v(0, 0), v(20, 0), v(0, 20), v(20, 20)}, 15, 15},
        {"fan", kTriangleFan, 2, {v(10, 10), v(0, 0), v(20, 0), v(20, 20)}, 15, 5},
    };
    // Culling is turned off so that the winding of a shape cannot decide whether it shows.
    device->SetRenderState(kRsCullMode, 1);
    for (const Case& c : cases) {
        device->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0);
        ASSERT_EQ(device->DrawPrimitiveUP(c.type, c.count, c.vertices.data(), sizeof(ScreenVertex)), kOk) << c.name;
        EXPECT_EQ(Pixel(c.x, c.y), 0xFFFFFFFFu) << c.name;
    }
    // 7 is none of the types in the table and has to be refused, although the vertices are valid.
    EXPECT_EQ(device->DrawPrimitiveUP(7, 1, cases[0].vertices.data(), sizeof(ScreenVertex)), kInvalidCall);
}

TEST_F(DeviceTest, CompressedAndCubeTexturesTakeTheirData) {
    // Support for DXT1 depends on the driver. Skipping leaves the whole test, so the cube texture
    // below is not checked either.
    if (gfx->CheckDeviceFormat(0, kX8R8G8B8, 0, kResourceTexture, kDxt1) != kOk) GTEST_SKIP() << "no DXT textures";
    Texture* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, kDxt1, kPoolManaged, &texture), kOk);
    LockedRect locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), kOk);
    // One block of solid red: both end colours red, every index 0.
    const std::uint8_t block[8] = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
    std::memcpy(locked.bits, block, 8);
    texture->UnlockRect(0);
    device->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0);
    device->SetTexture(0, texture);
    DrawQuad(0, 0, 4, 4, 0xFFFFFFFF);
    EXPECT_EQ(Pixel(2, 2), 0xFFFF0000u);
    device->SetTexture(0, nullptr);
    texture->Release();

    Texture* cube = nullptr;
    ASSERT_EQ(device->CreateCubeTexture(8, 0, 0, kA8R8G8B8, kPoolManaged, &cube), kOk);
    // 0 levels asks for the full chain. From 8 it goes 8, 4, 2, 1, which is four.
    EXPECT_EQ(cube->LevelCount(), 4u);
    Surface* face = nullptr;
    // Face 5 is the last of the six, and its level 1 is half of 8, so 4 wide.
    ASSERT_EQ(CubeTexture::GetCubeMapSurface(cube, 5, 1, &face), kOk);
    EXPECT_EQ(face->Desc().width, 4u);
    ASSERT_EQ(face->Lock(&locked, nullptr, 0), kOk);
    face->Unlock();
    face->Release();
    // The first face number past the end. The call fails, so there is nothing to release
    // afterwards.
    EXPECT_EQ(CubeTexture::GetCubeMapSurface(cube, 6, 0, &face), kInvalidCall);
    cube->Release();
}

TEST_F(DeviceTest, BackBufferMovesOffScreenKeepingItsPixels) {
    const char* offscreen = std::getenv("QUILLON_GL_OFFSCREEN");
    // Only a value starting with 1 forces the back buffer off screen from the start. The check
    // below follows the variable, so the test holds in both settings.
    bool forced = offscreen && offscreen[0] == '1';
    EXPECT_EQ(device->state().direct, !forced);  // the back buffer matches the window
    device->Clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFF000000, 1.0f, 0);
    DrawQuad(2, 3, 4, 4, 0xFFFF0000, 0.2f);
    // Done in the middle of a picture, after a draw that has set both colour and depth, because
    // both have to survive the move.
    MakeBackBufferOffscreen(device->state());
    EXPECT_FALSE(device->state().direct);
    EXPECT_EQ(Pixel(2, 3), 0xFFFF0000u);
    // The quad covers x from 2 to 5, so this is the first pixel to its right. It shows that the
    // background was carried over and the picture did not shift.
    EXPECT_EQ(Pixel(6, 3), 0xFF000000u);
    DrawQuad(2, 3, 4, 4, 0xFF00FF00, 0.5f);  // the depth buffer came along: this one is behind
    EXPECT_EQ(Pixel(3, 4), 0xFFFF0000u);
}

TEST_F(DeviceTest, AResizedWindowTakesTheBackBufferOffScreen) {
    device->Clear(0, nullptr, kClearTarget, 0xFF123456, 1.0f, 0);
    ResizeWindow(window, kWidth * 2, kHeight * 2);
    // The new size has to be noticed by the start of the scene, before anything more is drawn. The
    // back buffer then no longer fits the window and cannot be the window itself.
    ASSERT_EQ(device->BeginScene(), kOk);
    EXPECT_FALSE(device->state().direct);
    DrawQuad(0, 0, 4, 4, 0xFFFF0000);
    EXPECT_EQ(Pixel(1, 1), 0xFFFF0000u);
    device->EndScene();
    EXPECT_EQ(device->Present(nullptr, nullptr, 0), kOk);  // scaled into the larger window
}

TEST_F(DeviceTest, OffScreenTargetsWithTheWindowDepthBufferHaveDepth) {
    Texture* target = MakeTexture(16, 16, {}, kUsageRenderTarget);
    Surface* surface = nullptr;
    target->GetSurfaceLevel(0, &surface);
    Surface* back = nullptr;
    device->GetRenderTarget(0, &back);
    // Only the colour target is replaced. The depth buffer in use stays the one that belongs to
    // the window, and the clear and both draws below depend on it working with a 16 by 16 target.
    device->SetRenderTarget(0, surface);
    device->Clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFF000000, 1.0f, 0);
    DrawQuad(0, 0, 8, 8, 0xFFFF0000, 0.2f);
    // Drawn later but further away, 0.6 against 0.2. Without a working depth buffer it would cover
    // the red quad.
    DrawQuad(0, 0, 8, 8, 0xFF00FF00, 0.6f);
    device->SetRenderTarget(0, back);
    Surface* copy = nullptr;
    // The texture's pixels are copied into system memory to be read there, with the same size and
    // format as the target.
    device->CreateOffscreenPlainSurface(16, 16, kA8R8G8B8, kPoolSystemMemory, &copy);
    ASSERT_EQ(device->GetRenderTargetData(surface, copy), kOk);
    LockedRect locked;
    copy->Lock(&locked, nullptr, kLockReadOnly);
    // Pixel 4, 4, inside both quads. Red means that the nearer one was kept.
    EXPECT_EQ(static_cast<std::uint32_t*>(locked.bits)[4 * 16 + 4], 0xFFFF0000u);
    copy->Unlock();
    copy->Release();
    surface->Release();
    back->Release();
    target->Release();
}

TEST(Formats, ConvertToAndFromBgra) {
    struct Case {
        std::uint32_t format;
        std::vector<std::uint8_t> bytes;
        // The bytes of one pixel in memory order, low byte first. For kA4R4G4B4, 0xF0, 0x8F is
        // 0x8FF0, and each 4-bit part is doubled: alpha 8 becomes 0x88 and F becomes 0xFF. Formats
        // without alpha come out opaque, kA8 gives black with its alpha, and kL8 repeats its value
        // in all three colours.
        std::uint32_t argb;
    } cases[] = {
        {kX8R8G8B8, {0x10, 0x20, 0x30, 0x00}, 0xFF302010},
        {kR5G6B5, {0x00, 0xF8}, 0xFFFF0000},
        {kA1R5G5B5, {0x1F, 0x00}, 0x000000FF},
        {kA4R4G4B4, {0xF0, 0x8F}, 0x88FFFF00},
        {kA8, {0x40}, 0x40000000},
        {kL8, {0x80}, 0xFF808080},
        {kR8G8B8, {1, 2, 3}, 0xFF030201},
    };
    for (const Case& c : cases) {
        std::uint8_t bgra[4];
        ASSERT_TRUE(ToBgra8(c.format, c.bytes.data(), bgra, 1)) << c.format;
        std::uint32_t argb;
        // On a little-endian machine the bytes B, G, R, A read as one number give 0xAARRGGBB, the
        // form of the expected values.
        std::memcpy(&argb, bgra, 4);
        EXPECT_EQ(argb, c.argb) << c.format;
    }
}

}  // namespace
}  // namespace gfxtest
