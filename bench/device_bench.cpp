// N textured, alpha-blended 32 x 32 quads per frame through the device's user-memory draws,
// against the same scene drawn with hand-written batched GL, in one run on one window.
#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "platform/gfx/gfx.h"
#include "scene.h"

using namespace quillon::platform;
using namespace quillon::platform::gfx;

namespace {

using namespace bench;

// Times a field of moving, blended sprites drawn three ways and prints medians and ratios for each
// sprite count. main runs the device path, then batched GL straight into the window, then the same
// batch through an off-screen framebuffer. Each path builds its own device or context, takes its
// picture and sprites from the shared scene helpers, and passes MillisecondsPerFrame a lambda that
// moves and draws the sprites, with the glFinish wrapper beside it. The device issues one draw per
// sprite while the GL paths gather them into one, so the ratio shows what separate small draws
// cost.
void FinishGl() { glFinish(); }
using Sprite = Mover;

// The order of the fields and the 28-byte size must agree with the format given to SetFVF and the
// stride given to DrawPrimitiveUP. Positions are already in pixels, so this path sets no
// transforms.
struct Vertex {
    float x, y, z, rhw;
    std::uint32_t colour;
    float u, v;
};

double DevicePath(WindowHandle window, int n) {
    auto gfx = Interface::Create();
    PresentParameters p;
    p.backBufferWidth = kWidth;
    p.backBufferHeight = kHeight;
    p.backBufferFormat = kX8R8G8B8;
    p.windowed = 1;
    p.swapEffect = 3;
    p.presentationInterval = 0x80000000u;
    Device* device = nullptr;
    if (gfx->CreateDevice(0, window, kCreateHardwareVertexProcessing, &p, &device) != kOk) return -1;
    Texture* texture = nullptr;
    device->CreateTexture(32, 32, 1, 0, kA8R8G8B8, kPoolManaged, &texture);
    LockedRect locked;
    texture->LockRect(0, &locked, nullptr, 0);
    std::vector<std::uint32_t> picture = Disc();
    std::memcpy(locked.bits, picture.data(), picture.size() * 4);
    texture->UnlockRect(0);
    // Texture, format and render states are set once before the timing; the frames then change
    // nothing but vertices.
    device->SetTexture(0, texture);
    device->SetFVF(0x144);
    device->SetRenderState(kRsAlphaBlendEnable, 1);
    device->SetRenderState(kRsSrcBlend, 5);
    device->SetRenderState(kRsDestBlend, 6);
    device->SetRenderState(kRsLighting, 0);
    device->SetRenderState(kRsZEnable, 0);
    device->SetRenderState(kRsCullMode, 1);
    std::vector<Sprite> sprites = MakeMovers(n);
    double ms = MillisecondsPerFrame([&] {
        Move(sprites);
        device->BeginScene();
        device->Clear(0, nullptr, kClearTarget, 0xFF203040, 1.0f, 0);
        for (const Sprite& s : sprites) {
            // A sprite at x = 10 covers 9.5 to 41.5, still 32 wide. The half-pixel shift suits
            // pixel centres at whole coordinates, so each texel lands on one pixel; the GL path
            // has centres at halves and leaves the shift out. The corner order, top pair then
            // bottom pair, lets a strip of four vertices make both triangles.
            Vertex quad[4] = {{s.x - 0.5f, s.y - 0.5f, 0, 1, 0xFFFFFFFF, 0, 0},
                              {s.x + 31.5f, s.y - 0.5f, 0, 1, 0xFFFFFFFF, 1, 0},
                              {s.x - 0.5f, s.y + 31.5f, 0, 1, 0xFFFFFFFF, 0, 1},
                              {s.x + 31.5f, s.y + 31.5f, 0, 1, 0xFFFFFFFF, 1, 1}};
            // The array lives on the stack for this one pass of the loop, so the vertices must
            // have been taken by the time the call returns.
            device->DrawPrimitiveUP(kTriangleStrip, 2, quad, sizeof(Vertex));
        }
        device->EndScene();
        device->Present(nullptr, nullptr, 0);
    }, FinishGl);
    // The device lets go of the texture before it is released.
    device->SetTexture(0, nullptr);
    texture->Release();
    device->Release();
    return ms;
}

// Needs a current context. The null length tells GL that the source ends at its terminating zero.
GLuint Shader(GLenum type, const char* source) {
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

// The same scene as a GL programmer would write a sprite batch: position, texture coordinates
// and a tint colour per vertex (white here, as the device's sprites carry one), one vertex
// array per frame, one draw;
// straight into the window, or (offScreen) into a back buffer that is then copied into the
// window, as the device keeps its back buffer.
double HandWrittenPath(SDL_Window* window, int n, bool offScreen) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    SDL_GL_MakeCurrent(window, context);
    // Swaps must not wait for the display's refresh, or the timing would show the refresh rate and
    // not the drawing.
    SDL_GL_SetSwapInterval(0);
    GLuint program = glCreateProgram();
    // Turns pixels with y down into clip space with y up: x = 0 gives -1 and x = 800 gives 1, y =
    // 0 gives 1 and y = 450 gives -1. The 400 and 225 are literals, so they must be changed along
    // with the window size.
    glAttachShader(program, Shader(GL_VERTEX_SHADER,
                                   "#version 330 core\nlayout(location=0) in vec2 p; layout(location=1) in vec2 t;\n"
                                   "layout(location=2) in vec4 c; out vec2 uv; out vec4 tint;\n"
                                   "void main(){ uv = t; tint = c; gl_Position = vec4(p.x / 400.0 - 1.0, 1.0 - p.y / 225.0, 0, 1); }"));
    glAttachShader(program, Shader(GL_FRAGMENT_SHADER,
                                   "#version 330 core\nin vec2 uv; in vec4 tint; uniform sampler2D s; out vec4 c;\n"
                                   "void main(){ c = texture(s, uv) * tint; }"));
    glLinkProgram(program);
    glUseProgram(program);
    GLuint vao, vbo, texture;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    // Stride and offsets follow HandVertex: position at 0, texture coordinates at 8, colour at 16.
    // The vertex array remembers the buffer by name, so these calls hold even though each frame
    // gives that buffer new storage.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 20, nullptr);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<void*>(8));
    // The tint is white, which reads the same in any byte order, so it needs no GL_BGRA.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, 20, reinterpret_cast<void*>(16));
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    std::vector<std::uint32_t> picture = Disc();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 32, 32, 0, GL_BGRA, GL_UNSIGNED_BYTE, picture.data());
    // The texture has one level. GL's default minifying filter expects mipmaps and would treat the
    // texture as incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glViewport(0, 0, kWidth, kHeight);
    GLuint framebuffer = 0, target = 0;
    if (offScreen) {
        glGenTextures(1, &target);
        glBindTexture(GL_TEXTURE_2D, target);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        // Making the target took over the texture binding. Without binding the picture again, the
        // sprites would sample the very texture they are being drawn into.
        glBindTexture(GL_TEXTURE_2D, texture);
        glGenFramebuffers(1, &framebuffer);
        // Stays bound after setup, so the first frame already draws off screen.
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    }
    std::vector<Sprite> sprites = MakeMovers(n);
    struct HandVertex {
        float x, y, u, v;
        std::uint32_t colour;
    };
    std::vector<HandVertex> vertices;
    double ms = MillisecondsPerFrame([&] {
        Move(sprites);
        // Emptying the vector keeps its memory, so later frames fill it without allocating.
        vertices.clear();
        for (const Sprite& s : sprites) {
            float x0 = s.x, y0 = s.y, x1 = s.x + 32, y1 = s.y + 32;
            constexpr std::uint32_t white = 0xFFFFFFFF;
            // Six vertices, not a strip of four, because a triangle list lets separate sprites
            // share one draw call.
            HandVertex quad[] = {{x0, y0, 0, 0, white}, {x1, y0, 1, 0, white}, {x0, y1, 0, 1, white},
                                 {x0, y1, 0, 1, white}, {x1, y0, 1, 0, white}, {x1, y1, 1, 1, white}};
            vertices.insert(vertices.end(), std::begin(quad), std::end(quad));
        }
        glClearColor(0.125f, 0.1875f, 0.25f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // Giving the buffer new storage each frame lets the driver leave the old one to draws
        // still in progress instead of waiting for them.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(HandVertex)), vertices.data(),
                     GL_STREAM_DRAW);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size()));
        if (offScreen) {
            // Copies the finished picture into the window, then binds the framebuffer for both
            // reading and drawing again. Without that last bind the next frame would go straight
            // into the window.
            glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
            glBlitFramebuffer(0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        }
        SDL_GL_SwapWindow(window);
    }, FinishGl);
    glDeleteTextures(1, &texture);
    if (offScreen) {
        glDeleteTextures(1, &target);
        glDeleteFramebuffers(1, &framebuffer);
    }
    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);
    glDeleteProgram(program);
    SDL_GL_DeleteContext(context);
    return ms;
}

}  // namespace

int main() {
    RegisterWindowClass("bench", DefaultWindowProc, nullptr);
    WindowHandle window = CreateWindow("bench", "device bench", kStyleOverlapped, 0, 0, kWidth, kHeight, 0);
    if (window == 0) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    ShowWindow(window);
    SDL_Window* sdl = SDL_GetWindowFromID(static_cast<Uint32>(window));
    std::printf("%8s %12s %12s %8s %16s %8s\n", "N", "device ms", "hand GL ms", "ratio", "hand, off-screen", "ratio");
    bool within = true;
    std::vector<int> counts = {1000, 2000, 5000};
    // BENCH_N replaces the whole list with a single count.
    if (const char* only = std::getenv("BENCH_N")) counts = {std::atoi(only)};
    for (int n : counts) {
        // Alternate the two paths so that the machine's noise hits both alike; take medians.
        std::vector<double> device, hand, handOffScreen;
        for (int run = 0; run < 3; ++run) {
            device.push_back(DevicePath(window, n));
            hand.push_back(HandWrittenPath(sdl, n, false));
            handOffScreen.push_back(HandWrittenPath(sdl, n, true));
        }
        std::sort(device.begin(), device.end());
        std::sort(hand.begin(), hand.end());
        std::sort(handOffScreen.begin(), handOffScreen.end());
        // Index 1 of three sorted times is the median. The verdict rests on the first ratio alone,
        // and one count above 1.10 turns it to no; the off-screen ratio is printed for comparison.
        double ratio = device[1] / hand[1], ratioOffScreen = device[1] / handOffScreen[1];
        within = within && ratio <= 1.10;
        std::printf("%8d %12.3f %12.3f %8.3f %16.3f %8.3f\n", n, device[1], hand[1], ratio, handOffScreen[1], ratioOffScreen);
    }
    std::printf("device path within 10%% of hand-written GL at every N: %s\n", within ? "yes" : "no");
    return 0;
}
