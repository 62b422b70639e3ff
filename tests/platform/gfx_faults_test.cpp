// Device faults that once slipped through: the depth test and the bound depth surface, the
// stage's own constant, draws reading outside their buffers, and resources outliving the
// device or released while another device's context is current.
#include "gfx_fixture.h"

namespace gfxtest {
namespace {

// Twenty bytes with no padding: the position fills bytes 0 to 15 and the colour starts at byte 16.
// The order has to match kColourVertexFormat, and the two-stream case below counts on that 16 when
// it reads colours out of the same buffer.
struct ColourVertex {
    float x, y, z, rhw;
    std::uint32_t colour;
};
constexpr std::uint32_t kColourVertexFormat = kFvfXyzRhw | kFvfDiffuse;

// Reads one pixel of a surface whose format takes four bytes a pixel. Rows are stepped by the
// pitch the lock reports, since a row may be longer than its pixels. The surface has to be
// lockable.
std::uint32_t SurfacePixel(Surface* surface, int x, int y) {
    LockedRect locked;
    EXPECT_EQ(surface->Lock(&locked, nullptr, kLockReadOnly), kOk);
    std::uint32_t pixel;
    std::memcpy(&pixel, static_cast<std::uint8_t*>(locked.bits) + y * locked.pitch + x * 4, 4);
    surface->Unlock();
    return pixel;
}

// The caller owns the buffer and must release it. It holds exactly four vertices, 80 bytes, which
// the bounds tests rely on.
VertexBuffer* QuadBuffer(Device* device, float x, float y, float w, float h, std::uint32_t colour) {
    VertexBuffer* buffer = nullptr;
    EXPECT_EQ(device->CreateVertexBuffer(sizeof(ColourVertex) * 4, 0, kColourVertexFormat, kPoolManaged, &buffer), kOk);
    ColourVertex* v = nullptr;
    buffer->Lock(0, 0, reinterpret_cast<void**>(&v), 0);
    // Pixel centres lie at whole coordinates, so the half-pixel shift puts the edges between
    // pixels: x = 0 and w = 4 run from -0.5 to 3.5 and cover pixels 0 to 3. The corners are in
    // triangle strip order: top left, top right, bottom left, bottom right.
    v[0] = {x - 0.5f, y - 0.5f, 0.5f, 1, colour};
    v[1] = {x + w - 0.5f, y - 0.5f, 0.5f, 1, colour};
    v[2] = {x - 0.5f, y + h - 0.5f, 0.5f, 1, colour};
    v[3] = {x + w - 0.5f, y + h - 0.5f, 0.5f, 1, colour};
    buffer->Unlock();
    return buffer;
}

}  // namespace

TEST_F(DeviceTest, DepthTestFollowsADepthSurfaceSetAfterTheStates) {
    Surface* target = nullptr;
    Surface* depth = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(kWidth, kHeight, kA8R8G8B8, 0, 0, true, &target), kOk);
    ASSERT_EQ(device->CreateDepthStencilSurface(kWidth, kHeight, kD24S8, 0, 0, false, &depth), kOk);
    ASSERT_EQ(device->SetRenderTarget(0, target), kOk);
    ASSERT_EQ(device->SetDepthStencilSurface(depth), kOk);
    // The depth surface gets its 1.0 here, while it is bound, because the second half of the test
    // may not clear again.
    device->Clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFF000000, 1.0f, 0);
    ASSERT_EQ(device->SetDepthStencilSurface(nullptr), kOk);
    DrawQuad(20, 20, 4, 4, 0xFF0000FF);  // the states are applied with no depth surface
    device->Flush();
    // No clear in between: a clear would apply every state again.
    ASSERT_EQ(device->SetDepthStencilSurface(depth), kOk);
    // 0.3 passes against the cleared 1.0 and is stored, so the 0.6 of the next quad fails. If the
    // depth test stayed off from the draw without a depth surface, the later green quad would
    // cover the red one.
    DrawQuad(0, 0, 10, 10, 0xFFFF0000, 0.3f);
    DrawQuad(0, 0, 10, 10, 0xFF00FF00, 0.6f);  // behind: hidden
    EXPECT_EQ(SurfacePixel(target, 5, 5), 0xFFFF0000u);
    device->SetRenderTarget(0, nullptr);
    // The back buffer goes back in as the target before the two surfaces are released.
    // GetBackBuffer hands out a reference of its own, which is dropped once the target is set.
    Surface* back = nullptr;
    device->GetBackBuffer(0, 0, 0, &back);
    device->SetRenderTarget(0, back);
    back->Release();
    target->Release();
    depth->Release();
}

TEST_F(DeviceTest, ConstantArgumentReadsTheStagesOwnConstant) {
    // Each possible source has its own colour: the vertices are grey, the texture factor red and
    // the stage constant green. The pixel therefore tells which one the stage read.
    device->SetTextureStageState(0, kTssColorOp, kTopSelectArg1);
    device->SetTextureStageState(0, kTssColorArg1, kTaConstant);
    device->SetTextureStageState(0, kTssConstant, 0xFF00FF00);
    device->SetRenderState(kRsTextureFactor, 0xFFFF0000);
    device->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0);
    DrawQuad(0, 0, 2, 2, 0xFF808080);
    EXPECT_EQ(Pixel(0, 0) & 0xFFFFFF, 0x00FF00u);
    device->SetTextureStageState(0, kTssConstant, 0xFF0000FF);  // a new constant reaches the next draw
    DrawQuad(0, 0, 2, 2, 0xFF808080);
    EXPECT_EQ(Pixel(0, 0) & 0xFFFFFF, 0x0000FFu);
}

TEST_F(DeviceTest, DrawsThatWouldReadOutsideTheirBuffersAreRefused) {
    device->SetFVF(kColourVertexFormat);
    VertexBuffer* vertices = QuadBuffer(device, 0, 0, 4, 4, 0xFFFF0000);  // four vertices
    IndexBuffer* indices = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(9 * 2, 0, kIndex16, kPoolManaged, &indices), kOk);
    std::uint16_t* list = nullptr;
    indices->Lock(0, 0, reinterpret_cast<void**>(&list), 0);
    const std::uint16_t values[9] = {0, 1, 2, 2, 1, 3, 0, 1, 4};  // the last triangle reaches vertex 4
    std::memcpy(list, values, sizeof values);
    indices->Unlock();
    // Bound once for the whole loop; the cases that are not indexed ignore it.
    device->SetIndices(indices);
    struct Case {
        const char* what;
        std::uint32_t offset;
        bool indexed;
        std::int32_t base;
        std::uint32_t first, primitives;
        Result expected;
    } cases[] = {
        {"all four vertices", 0, false, 0, 0, 2, kOk},
        {"one vertex past the end", 0, false, 0, 1, 2, kInvalidCall},
        {"a stream offset that leaves three", sizeof(ColourVertex), false, 0, 0, 2, kInvalidCall},
        {"indices 0 to 3", 0, true, 0, 0, 2, kOk},
        {"base vertex moving index 3 out", 0, true, 1, 0, 2, kInvalidCall},
        {"an index naming vertex 4", 0, true, 0, 6, 1, kInvalidCall},
        {"past the index buffer's end", 0, true, 0, 6, 2, kInvalidCall},
        {"a negative base vertex", 0, true, -1, 0, 1, kInvalidCall},
    };
    // A strip of n triangles reads n + 2 vertices: first 1 with two triangles reads 1 to 4, one
    // too many. An offset of 20 bytes leaves 60 of the 80, or three vertices. A list reads three
    // indices a triangle, so first 6 with two triangles wants indices 6 to 11 of nine. The base is
    // added to each index: 3 + 1 gives 4, and 0 - 1 gives -1.
    for (const Case& c : cases) {
        device->SetStreamSource(0, vertices, c.offset, sizeof(ColourVertex));
        Result r = c.indexed ? device->DrawIndexedPrimitive(kTriangleList, c.base, 0, 4, c.first, c.primitives)
                             : device->DrawPrimitive(kTriangleStrip, c.first, c.primitives);
        EXPECT_EQ(r, c.expected) << c.what;
    }
    // A vertex declaration that reads a second stream needs that stream, and enough of it.
    const VertexElement elements[] = {{0, 0, kDeclFloat4, 0, kUsagePositionT, 0},
                                      {1, 0, kDeclColor, 0, kUsageColor, 0},
                                      kDeclarationEnd};
    VertexDeclaration* declaration = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), kOk);
    device->SetVertexDeclaration(declaration);
    // Stream 1 has had no buffer so far, so the first draw with the declaration has nowhere to
    // read its colours from.
    device->SetStreamSource(0, vertices, 0, sizeof(ColourVertex));
    EXPECT_EQ(device->DrawPrimitive(kTriangleStrip, 0, 2), kInvalidCall);
    // 3 x 20 + 16 = 76 of 80 bytes, which leaves the four bytes of one colour where the strip
    // needs four colours.
    device->SetStreamSource(1, vertices, 3 * sizeof(ColourVertex) + 16, sizeof(ColourVertex));  // one colour left
    EXPECT_EQ(device->DrawPrimitive(kTriangleStrip, 0, 2), kInvalidCall);
    // The colours now lie at bytes 16, 36, 56 and 76, and the last ends exactly at byte 80. A
    // check that asked for a whole 20-byte stride after the last vertex would wrongly refuse this
    // draw.
    device->SetStreamSource(1, vertices, 16, sizeof(ColourVertex));
    EXPECT_EQ(device->DrawPrimitive(kTriangleStrip, 0, 2), kOk);
    // User-memory draws: indices outside the vertices given.
    device->SetFVF(kColourVertexFormat);
    ColourVertex quad[4] = {};
    const std::uint16_t outside[3] = {0, 1, 4};
    // Four vertices are given from number 0 up, so index 4 is one too high.
    EXPECT_EQ(device->DrawIndexedPrimitiveUP(kTriangleList, 0, 4, 1, outside, kIndex16, quad, sizeof(ColourVertex)),
              kInvalidCall);
    // Here the lowest vertex is 1 and three are given, so 1 to 3 are allowed, while the first
    // triangle of the list is 0, 1, 2.
    EXPECT_EQ(device->DrawIndexedPrimitiveUP(kTriangleList, 1, 3, 1, values, kIndex16, quad, sizeof(ColourVertex)),
              kInvalidCall);  // index 0 lies below the lowest vertex given
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetStreamSource(1, nullptr, 0, 0);
    device->SetIndices(nullptr);
    declaration->Release();
    vertices->Release();
    indices->Release();
}

TEST_F(DeviceTest, ResourcesMayBeReleasedAfterTheirDevice) {
    Texture* texture = MakeTexture(2, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF});
    Surface* level = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &level), kOk);
    Surface* target = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(8, 8, kA8R8G8B8, 0, 0, true, &target), kOk);
    VertexBuffer* vertices = QuadBuffer(device, 0, 0, 4, 4, 0xFFFF0000);
    device->SetFVF(kColourVertexFormat);
    device->SetStreamSource(0, vertices, 0, sizeof(ColourVertex));
    ASSERT_EQ(device->DrawPrimitive(kTriangleStrip, 0, 2), kOk);  // the buffer has GL storage now
    device->SetStreamSource(0, nullptr, 0, 0);
    VertexShader* shader = nullptr;
    ASSERT_EQ(device->CreateVertexShader("void main() { qPosition = aPosition; }", &shader), kOk);
    device->Release();
    // TearDown releases the device unless it is null, so this prevents a second release.
    device = nullptr;
    LockedRect locked;
    EXPECT_EQ(level->Lock(&locked, nullptr, 0), kInvalidCall);  // nothing to lock into any more
    // These releases have no expectation of their own: the test passes when each of them runs to
    // its end with the device already gone.
    level->Release();
    texture->Release();
    target->Release();
    vertices->Release();
    shader->Release();
}

TEST_F(DeviceTest, ABufferReleasedWhileAnotherDeviceIsCurrentLeavesThatDevicesBuffers) {
    // The second device takes the first one's parameters and shares its window, so the two differ
    // by their contexts and resources alone.
    PresentParameters p = device->Parameters();
    Device* other = nullptr;
    ASSERT_EQ(gfx->CreateDevice(0, window, kCreateHardwareVertexProcessing, &p, &other), kOk);
    other->SetRenderState(kRsLighting, 0);
    other->SetFVF(kColourVertexFormat);
    VertexBuffer* kept = QuadBuffer(other, 0, 0, 4, 4, 0xFF00FF00);
    other->SetStreamSource(0, kept, 0, sizeof(ColourVertex));
    ASSERT_EQ(other->DrawPrimitive(kTriangleStrip, 0, 2), kOk);
    // A buffer of the first device, with GL storage of its own (the same GL name, in its own
    // context, as the other device's).
    device->SetFVF(kColourVertexFormat);
    VertexBuffer* released = QuadBuffer(device, 0, 0, 4, 4, 0xFFFF0000);
    device->SetStreamSource(0, released, 0, sizeof(ColourVertex));
    ASSERT_EQ(device->DrawPrimitive(kTriangleStrip, 0, 2), kOk);
    device->SetStreamSource(0, nullptr, 0, 0);
    other->Clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFF000000, 1.0f, 0);  // the other device's context is current
    // The buffer has to be deleted in its own device's context. Deleting its GL name in the
    // current context would take away the storage of the kept buffer, which the next draw reads.
    released->Release();
    // Wipes the green of the first draw, so the pixel checked below can come only from a draw made
    // after the release.
    other->Clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFF000000, 1.0f, 0);
    ASSERT_EQ(other->DrawPrimitive(kTriangleStrip, 0, 2), kOk);
    Surface* back = nullptr;
    other->GetBackBuffer(0, 0, 0, &back);
    EXPECT_EQ(SurfacePixel(back, 1, 1), 0xFF00FF00u);
    back->Release();
    other->SetStreamSource(0, nullptr, 0, 0);
    kept->Release();
    other->Release();
}

}  // namespace gfxtest
