// 10,000 separate draws of a 36-vertex cube a frame, each with its own world matrix (the way
// object passes draw), through the device beside hand-written GL 3.3 doing the same work: one
// uniform update and one draw per cube. Both run in one process on one window, alternated.
#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/gfx/gfx.h"

using namespace quillon::platform;
using namespace quillon::platform::gfx;

namespace {

// Times one scene of turning cubes drawn by two renderers and prints the ratio of their median
// frame times. main opens a window, then runs DevicePath and HandWrittenPath in turn; each builds
// its own device or context, uploads the cube, hands a per-frame lambda to MillisecondsPerFrame
// and tears its objects down before the other starts. Geometry, world matrices and camera come
// from the same helpers, so the two differ in how the work is submitted, not in what is drawn.
// cubeCount is shared by both and has to be settled before the first run.
constexpr int kWidth = 800, kHeight = 450, kWarmUp = 5, kFrames = 40;
int cubeCount = 10000;

// Sixteen bytes with the colour at offset 12. The FVF and stride in DevicePath and the attribute
// pointers in HandWrittenPath both spell out this layout, so a change here must be made in all
// three places.
struct CubeVertex {
    float x, y, z;
    std::uint32_t colour;
};

std::vector<CubeVertex> CubeVertices() {
    static const float corners[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                        {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    // Corners go round each face so that the cross product of its first two edges points out of
    // the cube. The GL path culls by winding, so a face listed the other way round would vanish.
    static const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 4, 7, 3}, {1, 2, 6, 5}, {3, 7, 6, 2}, {0, 1, 5, 4}};
    static const std::uint32_t colours[6] = {0xFFFF4040, 0xFF40FF40, 0xFF4040FF, 0xFFFFFF40, 0xFF40FFFF, 0xFFFF40FF};
    std::vector<CubeVertex> v;
    for (int f = 0; f < 6; ++f) {
        // Two triangles share the diagonal from corner 0 to corner 2. Six faces of six vertices
        // make the 36 vertices, or 12 triangles, that the draw calls state as literals.
        for (int i : {0, 1, 2, 0, 2, 3}) {
            const float* c = corners[faces[f][i]];
            v.push_back({c[0], c[1], c[2], colours[f]});
        }
    }
    return v;
}

// Row-vector matrices, as the device takes them.
Matrix WorldOf(int i, int frame) {
    int columns = 125;
    // Centres the grid for the default count: 10000 cubes fill 80 rows of 125, so x runs from
    // -62.5 to 61.5 and y from -40 to 39. Cube 126 is column 1, row 1, at (-61.5, -39). A larger
    // count adds rows upwards.
    float x = static_cast<float>(i % columns) - columns / 2.0f, y = static_cast<float>(i / columns) - 40.0f;
    float a = 0.01f * static_cast<float>(frame + i), c = std::cos(a), s = std::sin(a), scale = 0.3f;
    Matrix m;
    // A turn about the y axis with a uniform scale. Elements not written keep the defaults of
    // Matrix, and the translation in row 3 takes effect only with a 1 in [3][3].
    m.m[0][0] = c * scale; m.m[0][2] = -s * scale;
    m.m[1][1] = scale;
    m.m[2][0] = s * scale; m.m[2][2] = c * scale;
    m.m[3][0] = x; m.m[3][1] = y; m.m[3][2] = 0;
    return m;
}

// Fills both matrices and also returns their product: the device path sets the two separately, the
// GL path uses the product.
Matrix ViewProjection(Matrix* view, Matrix* projection) {
    *view = Matrix{};
    view->m[3][2] = 80.0f;  // the camera 80 units behind the origin, looking along +z
    // Half the vertical view angle is 0.5 radian, so h is about 1.83 and w about 1.03. At distance
    // 80 that shows about 43.7 units up and 77.7 sideways from the centre, enough for the default
    // grid.
    float n = 1, f = 200, h = 1.0f / std::tan(0.5f), w = h * kHeight / kWidth;
    *projection = Matrix{};
    projection->m[0][0] = w;
    projection->m[1][1] = h;
    // Maps depth to 0..1 after the divide by w, which [2][3] makes equal to the camera-space z: z
    // = 1 gives 0 and z = 200 gives 1.
    projection->m[2][2] = f / (f - n);
    projection->m[2][3] = 1;
    projection->m[3][2] = -n * f / (f - n);
    projection->m[3][3] = 0;
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += view->m[i][k] * projection->m[k][j];
            r.m[i][j] = sum;
        }
    return r;
}

// With row vectors the left matrix applies first, so the world matrix goes on the left and the
// camera on the right.
Matrix Multiply(const Matrix& a, const Matrix& b) {
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += a.m[i][k] * b.m[k][j];
            r.m[i][j] = sum;
        }
    return r;
}

template <typename Frame>
double MillisecondsPerFrame(Frame frame) {
    // Warm-up frames keep first-use costs out of the timing. The glFinish before the clock starts
    // drains their queued work; the one after the loop makes the result include drawing still
    // pending, not just the time to submit it.
    for (int i = 0; i < kWarmUp; ++i) frame(i);
    glFinish();
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) frame(i);
    glFinish();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / kFrames;
}

double DevicePath(WindowHandle window) {
    auto gfx = Interface::Create();
    PresentParameters p;
    p.backBufferWidth = kWidth;
    p.backBufferHeight = kHeight;
    p.backBufferFormat = kX8R8G8B8;
    p.windowed = 1;
    p.swapEffect = 3;
    p.enableAutoDepthStencil = 1;
    p.autoDepthStencilFormat = kD24S8;
    p.presentationInterval = 0x80000000u;
    Device* device = nullptr;
    if (gfx->CreateDevice(0, window, kCreateHardwareVertexProcessing, &p, &device) != kOk) return -1;
    std::vector<CubeVertex> cube = CubeVertices();
    VertexBuffer* buffer = nullptr;
    device->CreateVertexBuffer(static_cast<std::uint32_t>(cube.size() * sizeof(CubeVertex)), kUsageWriteOnly,
                               kFvfXyz | kFvfDiffuse, kPoolManaged, &buffer);
    void* bytes = nullptr;
    buffer->Lock(0, 0, &bytes, 0);
    std::memcpy(bytes, cube.data(), cube.size() * sizeof(CubeVertex));
    buffer->Unlock();
    device->SetFVF(kFvfXyz | kFvfDiffuse);
    device->SetStreamSource(0, buffer, 0, sizeof(CubeVertex));
    device->SetRenderState(kRsLighting, 0);
    device->SetRenderState(kRsZEnable, 1);
    // Stage 0 passes the vertex colour and alpha straight through, as the GL path's fragment
    // shader does.
    device->SetTextureStageState(0, kTssColorOp, kTopSelectArg1);
    device->SetTextureStageState(0, kTssColorArg1, kTaDiffuse);
    device->SetTextureStageState(0, kTssAlphaOp, kTopSelectArg1);
    device->SetTextureStageState(0, kTssAlphaArg1, kTaDiffuse);
    Matrix view, projection;
    ViewProjection(&view, &projection);
    // View and projection stay fixed, so the loop changes just the world matrix and leaves
    // combining the three to the device.
    device->SetTransform(kTransformView, view);
    device->SetTransform(kTransformProjection, projection);
    double ms = MillisecondsPerFrame([&](int frame) {
        device->BeginScene();
        device->Clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFF203040, 1.0f, 0);
        for (int i = 0; i < cubeCount; ++i) {
            device->SetTransform(kTransformWorld, WorldOf(i, frame));
            device->DrawPrimitive(kTriangleList, 0, 12);
        }
        device->EndScene();
        device->Present(nullptr, nullptr, 0);
    });
    // Unbinds the buffer before releasing it, and the device goes last because the buffer was made
    // from it.
    device->SetStreamSource(0, nullptr, 0, 0);
    buffer->Release();
    device->Release();
    return ms;
}

GLuint Shader(GLenum type, const char* source) {
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

// What a GL programmer writes for the same frames: one program, one vertex array, and per cube
// the world-view-projection matrix worked out on the CPU, one uniform update and one draw.
double HandWrittenPath(SDL_Window* window) {
    // SDL reads these attributes when it creates a context, so they must be set first. The swap
    // interval acts on the current context and so comes after SDL_GL_MakeCurrent.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    SDL_GL_MakeCurrent(window, context);
    SDL_GL_SetSwapInterval(0);
    GLuint program = glCreateProgram();
    // The shared projection gives depth 0..w, which the last statement stretches to GL's -w..w.
    // Negating y reverses the winding on screen, so the cube's clockwise outer faces count as
    // front under GL's counter-clockwise default.
    glAttachShader(program, Shader(GL_VERTEX_SHADER,
                                   "#version 330 core\nlayout(location=0) in vec3 p; layout(location=1) in vec4 c;\n"
                                   "uniform mat4 m; out vec4 colour;\n"
                                   "void main(){ colour = c; gl_Position = m * vec4(p, 1.0); gl_Position.y = -gl_Position.y;"
                                   " gl_Position.z = 2.0 * gl_Position.z - gl_Position.w; }"));
    glAttachShader(program, Shader(GL_FRAGMENT_SHADER,
                                   "#version 330 core\nin vec4 colour; out vec4 c;\nvoid main(){ c = colour; }"));
    glLinkProgram(program);
    glUseProgram(program);
    GLint matrix = glGetUniformLocation(program, "m");
    std::vector<CubeVertex> cube = CubeVertices();
    GLuint vao, vbo;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(cube.size() * sizeof(CubeVertex)), cube.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(CubeVertex), nullptr);
    // The colour is a 32-bit word with alpha on top, so on a little-endian machine its bytes lie
    // blue first. GL_BGRA puts them back in order, and GL accepts it only with normalising on.
    glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(CubeVertex), reinterpret_cast<void*>(12));
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glViewport(0, 0, kWidth, kHeight);
    Matrix view, projection;
    Matrix viewProjection = ViewProjection(&view, &projection);
    double ms = MillisecondsPerFrame([&](int frame) {
        glClearColor(0.125f, 0.1875f, 0.25f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (int i = 0; i < cubeCount; ++i) {
            Matrix m = Multiply(WorldOf(i, frame), viewProjection);
            // No transpose is needed: a row-vector matrix stored by rows has the same memory
            // layout as the column-vector matrix GL expects stored by columns.
            glUniformMatrix4fv(matrix, 1, GL_FALSE, &m.m[0][0]);
            glDrawArrays(GL_TRIANGLES, 0, 36);
        }
        SDL_GL_SwapWindow(window);
    });
    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);
    glDeleteProgram(program);
    SDL_GL_DeleteContext(context);
    return ms;
}

}  // namespace

int main() {
    // Text that is not a number gives 0 from atoi, which is raised to 1, so at least one cube is
    // drawn.
    if (const char* n = std::getenv("BENCH_CUBES")) cubeCount = std::max(1, std::atoi(n));
    RegisterWindowClass("bench", DefaultWindowProc, nullptr);
    WindowHandle window = CreateWindow("bench", "cube bench", kStyleOverlapped, 0, 0, kWidth, kHeight, 0);
    if (window == 0) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    ShowWindow(window);
    SDL_Window* sdl = SDL_GetWindowFromID(static_cast<Uint32>(window));
    std::vector<double> device, hand;
    for (int run = 0; run < 5; ++run) {
        device.push_back(DevicePath(window));
        hand.push_back(HandWrittenPath(sdl));
    }
    std::sort(device.begin(), device.end());
    std::sort(hand.begin(), hand.end());
    // Index 2 of five sorted times is the median, which one disturbed run cannot move far.
    double ratio = device[2] / hand[2];
    std::printf("%8s %12s %12s %8s\n", "cubes", "device ms", "hand GL ms", "ratio");
    std::printf("%8d %12.3f %12.3f %8.3f\n", cubeCount, device[2], hand[2], ratio);
    std::printf("device within 15%% of hand-written GL: %s\n", ratio <= 1.15 ? "yes" : "no");
    return 0;
}
