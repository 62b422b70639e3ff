// 1000 draws a frame of a sphere (a 312-index triangle strip) lit per vertex by 1, 4 and 8
// point lights, each draw with its own world matrix, through the device beside hand-written
// GL 3.3 doing the same lighting, in one run on one window.
#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/gfx.h"

using namespace quillon::platform;
using namespace quillon::platform::gfx;

namespace {

// Measures how the cost of per-vertex point lighting grows with the number of lights, on the
// device and in hand-written GL. For each light count main alternates DevicePath and
// HandWrittenPath three times and compares the medians. Sphere, WorldOf, ViewProjection and
// LightNumber feed both paths the same scene: the device receives it as transforms, lights and a
// material, while the GL path turns it into uniforms for its own shader. Each path creates and
// destroys its own device or context, so no lights or bindings carry over from one run to the
// next.
constexpr int kWidth = 800, kHeight = 450, kWarmUp = 5, kFrames = 40, kSpheres = 1000;

// Twenty-four bytes with the normal at offset 12, which the FVF, the stride and the GL attribute
// pointers must all match.
struct SphereVertex {
    float x, y, z, nx, ny, nz;
};

// A unit sphere of 12 rings and 12 segments, as one strip of 12 x 26 = 312 indices (the rings
// joined by the strip's own turns).
void Sphere(std::vector<SphereVertex>* vertices, std::vector<std::uint16_t>* indices) {
    const int rings = 12, segments = 12;
    // Both loops include their end value, giving 13 x 13 = 169 vertices. The last vertex of a ring
    // repeats the place of its first to close the seam, and the count fits 16-bit indices easily.
    for (int r = 0; r <= rings; ++r) {
        double phi = M_PI * r / rings;
        for (int s = 0; s <= segments; ++s) {
            double theta = 2 * M_PI * s / segments;
            float x = static_cast<float>(std::sin(phi) * std::cos(theta)), y = static_cast<float>(std::cos(phi)),
                  z = static_cast<float>(std::sin(phi) * std::sin(theta));
            // On a unit sphere about the origin the position is also the outward normal.
            vertices->push_back({x, y, z, x, y, z});
        }
    }
    // Each band zigzags between two rings: 0, 13, 1, 14 up to 12, 25, and the next band starts 13,
    // 26. The joining triangles (12, 25, 13) and (25, 13, 26) have practically no area, because
    // vertices 25 and 13 lie at the same place on the seam. A band has 26 indices, an even number,
    // so the next one starts with the same winding.
    for (int r = 0; r < rings; ++r) {
        for (int s = 0; s <= segments; ++s) {
            indices->push_back(static_cast<std::uint16_t>(r * (segments + 1) + s));
            indices->push_back(static_cast<std::uint16_t>((r + 1) * (segments + 1) + s));
        }
    }
}

Matrix WorldOf(int i, int frame) {
    int columns = 40;
    Matrix m;
    // The GL path repeats this scale as a literal in its normal matrix, so the two must change
    // together. The angle depends on the frame alone, so the spheres turn in step.
    float scale = 0.4f, a = 0.02f * static_cast<float>(frame);
    m.m[0][0] = scale * std::cos(a); m.m[0][2] = -scale * std::sin(a);
    m.m[1][1] = scale;
    m.m[2][0] = scale * std::sin(a); m.m[2][2] = scale * std::cos(a);
    // 1000 spheres fill 25 rows of 40: x runs from -20 to 19 and y from -12 to 12. Sphere 41 is at
    // (-19, -11).
    m.m[3][0] = static_cast<float>(i % columns) - columns / 2.0f;
    m.m[3][1] = static_cast<float>(i / columns) - 12.0f;
    m.m[3][2] = 0;
    return m;
}

// Row-vector order: the transform in a is applied before the one in b.
Matrix Multiply(const Matrix& a, const Matrix& b) {
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    return r;
}

void ViewProjection(Matrix* view, Matrix* projection) {
    *view = Matrix{};
    // The view is a pure shift along z with no turn. HandWrittenPath counts on this when it moves
    // the lights into camera space by adding this one number.
    view->m[3][2] = 40.0f;
    float n = 1, f = 200, h = 1.0f / std::tan(0.5f);
    *projection = Matrix{};
    // The 0.5 radian half angle shows about 21.9 units up and 38.8 sideways at distance 40, so the
    // whole field is in view. Depth comes out as 0..1, which the GL shader has to stretch.
    projection->m[0][0] = h * kHeight / kWidth;
    projection->m[1][1] = h;
    projection->m[2][2] = f / (f - n);
    projection->m[2][3] = 1;
    projection->m[3][2] = -n * f / (f - n);
    projection->m[3][3] = 0;
}

// The lights, in world space: spread over the field of spheres, in front of them.
Light LightNumber(int i) {
    Light l;
    l.type = kLightPoint;
    // Four lights to a row: light 0 is at (-15, -8), light 3 at (15, -8) and light 4 starts the
    // upper row at (-15, 8). The spheres lie at z = 0, so -6 is on the camera's side.
    l.position = {static_cast<float>(-15 + 10 * (i % 4)), static_cast<float>(-8 + 16 * (i / 4)), -6};
    l.diffuse = {0.4f, 0.35f, 0.3f, 0};
    // The farthest sphere from any of the eight lights is about 40 units away, so the range never
    // cuts a light off and the GL shader can do without a range test.
    l.range = 100;
    l.attenuation0 = 1;
    // Light fades as 1 / (1 + 0.002 d²): at distance 10 about 0.83 of it is left. The GL path
    // passes the same factors by hand in its att uniform, so keep them equal.
    l.attenuation2 = 0.002f;
    return l;
}

template <typename Frame>
double MillisecondsPerFrame(Frame frame) {
    // Runs the frames untimed first, then waits for the GPU on both sides of the timed loop, so
    // that neither leftover warm-up work nor unfinished drawing distorts the average.
    for (int i = 0; i < kWarmUp; ++i) frame(i);
    glFinish();
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) frame(i);
    glFinish();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / kFrames;
}

double DevicePath(WindowHandle window, int lights) {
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
    // A result of -1 means that no device could be made, not a time.
    if (gfx->CreateDevice(0, window, kCreateHardwareVertexProcessing, &p, &device) != kOk) return -1;
    std::vector<SphereVertex> vertices;
    std::vector<std::uint16_t> indices;
    Sphere(&vertices, &indices);
    VertexBuffer* vb = nullptr;
    IndexBuffer* ib = nullptr;
    device->CreateVertexBuffer(static_cast<std::uint32_t>(vertices.size() * sizeof(SphereVertex)), 0, kFvfXyz | kFvfNormal, kPoolManaged, &vb);
    device->CreateIndexBuffer(static_cast<std::uint32_t>(indices.size() * 2), 0, kIndex16, kPoolManaged, &ib);
    void* bytes = nullptr;
    // The geometry is copied in once, ahead of the timing, so the frames pay for state changes,
    // lighting and draws alone.
    vb->Lock(0, 0, &bytes, 0);
    std::memcpy(bytes, vertices.data(), vertices.size() * sizeof(SphereVertex));
    vb->Unlock();
    ib->Lock(0, 0, &bytes, 0);
    std::memcpy(bytes, indices.data(), indices.size() * 2);
    ib->Unlock();
    device->SetFVF(kFvfXyz | kFvfNormal);
    device->SetStreamSource(0, vb, 0, sizeof(SphereVertex));
    device->SetIndices(ib);
    device->SetRenderState(kRsLighting, 1);
    // 0x20 in each channel is about the 0.125 that the GL path uses as its ambient uniform.
    device->SetRenderState(kRsAmbient, 0xFF202020);
    Material material;
    // A white material lets the light and ambient colours through unchanged, so the GL shader
    // needs no material at all.
    material.diffuse = {1, 1, 1, 1};
    material.ambient = {1, 1, 1, 1};
    device->SetMaterial(material);
    for (int i = 0; i < lights; ++i) {
        // The device is new on each call, so just the lights switched on here are lit, and a run
        // with one light follows a run with eight without leftovers.
        device->SetLight(static_cast<std::uint32_t>(i), LightNumber(i));
        device->LightEnable(static_cast<std::uint32_t>(i), true);
    }
    Matrix view, projection;
    ViewProjection(&view, &projection);
    device->SetTransform(kTransformView, view);
    device->SetTransform(kTransformProjection, projection);
    // A strip makes a triangle from each index after the second: 312 indices give 310, the flat
    // joining ones included.
    std::uint32_t primitives = static_cast<std::uint32_t>(indices.size() - 2);
    double ms = MillisecondsPerFrame([&](int frame) {
        device->BeginScene();
        device->Clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFF203040, 1.0f, 0);
        for (int i = 0; i < kSpheres; ++i) {
            device->SetTransform(kTransformWorld, WorldOf(i, frame));
            device->DrawIndexedPrimitive(kTriangleStrip, 0, 0, static_cast<std::uint32_t>(vertices.size()), 0, primitives);
        }
        device->EndScene();
        device->Present(nullptr, nullptr, 0);
    });
    // Both buffers are unbound before they are released, and the device goes after them.
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetIndices(nullptr);
    vb->Release();
    ib->Release();
    device->Release();
    return ms;
}

// Takes a string because the caller builds its source at run time. GL copies the text during
// glShaderSource, so the pointer need not outlive the call.
GLuint Shader(GLenum type, const std::string& source) {
    GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    return shader;
}

// What a GL programmer writes: the world-view-projection, world-view and normal matrices
// worked out on the CPU per sphere, and per-vertex point lights in camera space.
double HandWrittenPath(SDL_Window* window, int lights) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    SDL_GL_MakeCurrent(window, context);
    SDL_GL_SetSwapInterval(0);
    // The light count is spliced into the shader as array size and loop bound, so each count gets
    // a program with a fixed loop.
    std::string count = std::to_string(lights);
    GLuint program = glCreateProgram();
    // Works in camera space: for each light, the vector to it gives distance and direction, and
    // the cosine is held at zero for surfaces facing away. The sum starts from the ambient light
    // and is clamped at the end, as several lights can exceed 1. Negating y also reverses the
    // winding that culling looks at.
    glAttachShader(program, Shader(GL_VERTEX_SHADER,
        "#version 330 core\nlayout(location=0) in vec3 p; layout(location=1) in vec3 n;\n"
        "uniform mat4 wvp; uniform mat4 wv; uniform mat3 nm; uniform vec3 lp[" + count + "]; uniform vec3 ld[" + count + "];\n"
        "uniform vec3 ambient; uniform vec3 att; out vec4 colour;\n"
        "void main(){ vec3 cp = (wv * vec4(p, 1.0)).xyz; vec3 cn = nm * n; vec3 sum = ambient;\n"
        "  for (int i = 0; i < " + count + "; ++i) { vec3 t = lp[i] - cp; float d = length(t);\n"
        "    sum += ld[i] * max(dot(cn, t / d), 0.0) / (att.x + att.y * d + att.z * d * d); }\n"
        "  colour = vec4(clamp(sum, 0.0, 1.0), 1.0); gl_Position = wvp * vec4(p, 1.0);\n"
        "  gl_Position.y = -gl_Position.y; gl_Position.z = 2.0 * gl_Position.z - gl_Position.w; }"));
    glAttachShader(program, Shader(GL_FRAGMENT_SHADER, "#version 330 core\nin vec4 colour; out vec4 c;\nvoid main(){ c = colour; }"));
    glLinkProgram(program);
    // The glUniform calls below write to the program in use, so this has to come before them.
    glUseProgram(program);
    GLint wvp = glGetUniformLocation(program, "wvp"), wv = glGetUniformLocation(program, "wv"),
          nm = glGetUniformLocation(program, "nm");
    Matrix view, projection;
    ViewProjection(&view, &projection);
    std::vector<float> positions, colours;
    for (int i = 0; i < lights; ++i) {
        Light l = LightNumber(i);
        // The shader lights in camera space, so the positions are moved there once: z = -6 becomes
        // 34, in front of the spheres at 40.
        positions.insert(positions.end(), {l.position.x, l.position.y, l.position.z + view.m[3][2]});
        colours.insert(colours.end(), {l.diffuse.r, l.diffuse.g, l.diffuse.b});
    }
    glUniform3fv(glGetUniformLocation(program, "lp"), lights, positions.data());
    glUniform3fv(glGetUniformLocation(program, "ld"), lights, colours.data());
    glUniform3f(glGetUniformLocation(program, "ambient"), 0.125f, 0.125f, 0.125f);
    glUniform3f(glGetUniformLocation(program, "att"), 1, 0, 0.002f);
    std::vector<SphereVertex> vertices;
    std::vector<std::uint16_t> indices;
    Sphere(&vertices, &indices);
    GLuint vao, vbo, ibo;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(SphereVertex)), vertices.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &ibo);
    // The vertex array records this binding, so it must already be bound here; the null pointer in
    // glDrawElements then means the start of this buffer.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 2), indices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(SphereVertex), nullptr);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(SphereVertex), reinterpret_cast<void*>(12));
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glViewport(0, 0, kWidth, kHeight);
    Matrix viewProjection = Multiply(view, projection);
    double ms = MillisecondsPerFrame([&](int frame) {
        glClearColor(0.125f, 0.1875f, 0.25f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (int i = 0; i < kSpheres; ++i) {
            Matrix world = WorldOf(i, frame);
            // The shader needs two products: world-view to place vertices for lighting, and the
            // full one to place them on screen.
            Matrix worldView = Multiply(world, view), m = Multiply(world, viewProjection);
            // The world is a turn and a uniform scale: the normal matrix is the upper 3 x 3
            // over the scale squared.
            float k = 1.0f / (0.4f * 0.4f), normal[9];
            // 1 / 0.16 is 6.25, and times the 0.4 already in the matrix that leaves 2.5, the
            // inverse of the scale. The rows are copied in order, so GL reads them as columns and
            // the upload needs no transpose.
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) normal[r * 3 + c] = worldView.m[r][c] * k;
            glUniformMatrix4fv(wvp, 1, GL_FALSE, &m.m[0][0]);
            glUniformMatrix4fv(wv, 1, GL_FALSE, &worldView.m[0][0]);
            glUniformMatrix3fv(nm, 1, GL_FALSE, normal);
            glDrawElements(GL_TRIANGLE_STRIP, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_SHORT, nullptr);
        }
        SDL_GL_SwapWindow(window);
    });
    glDeleteBuffers(1, &vbo);
    glDeleteBuffers(1, &ibo);
    glDeleteVertexArrays(1, &vao);
    glDeleteProgram(program);
    SDL_GL_DeleteContext(context);
    return ms;
}

}  // namespace

int main() {
    RegisterWindowClass("bench", DefaultWindowProc, nullptr);
    WindowHandle window = CreateWindow("bench", "lights bench", kStyleOverlapped, 0, 0, kWidth, kHeight, 0);
    if (window == 0) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    ShowWindow(window);
    SDL_Window* sdl = SDL_GetWindowFromID(static_cast<Uint32>(window));
    std::printf("%8s %12s %12s %8s\n", "lights", "device ms", "hand GL ms", "ratio");
    bool within = true;
    for (int lights : {1, 4, 8}) {
        std::vector<double> device, hand;
        for (int run = 0; run < 3; ++run) {
            device.push_back(DevicePath(window, lights));
            hand.push_back(HandWrittenPath(sdl, lights));
        }
        std::sort(device.begin(), device.end());
        std::sort(hand.begin(), hand.end());
        // The middle of three sorted times is the median. The verdict needs all the light counts
        // to stay within 1.15.
        double ratio = device[1] / hand[1];
        within = within && ratio <= 1.15;
        std::printf("%8d %12.3f %12.3f %8.3f\n", lights, device[1], hand[1], ratio);
    }
    std::printf("device within 15%% of hand-written GL at every light count: %s\n", within ? "yes" : "no");
    return 0;
}
