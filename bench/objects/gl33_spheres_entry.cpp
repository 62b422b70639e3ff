// The ceiling for the sphere scene: hand-written OpenGL 3.3 core, one vertex and index buffer
// for the sphere, a program lighting per vertex as the fixed-function formula does, and per
// sphere one uniform update and one draw. Usage: gl33-spheres-entry N
#include <SDL.h>
#include <SDL_syswm.h>
#include <epoxy/gl.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "../peers/peer_entry.h"
#include "sphere_scene.h"

using namespace bench;

namespace {

// Lighting is one grey factor per vertex: 0.25 ambient on a side turned from the light, and 0.25 +
// 1 clamped to 1 where the normal points straight at it. The normal goes in with w = 0, so the
// translation in the last row of world leaves it alone.
const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec2 texCoord;
uniform mat4 world;          // row-vector convention: v * world
uniform mat4 viewProjection;
uniform vec3 toLight;        // unit vector towards the light
uniform float ambient;
out vec4 colour;
out vec2 uv;
void main() {
    vec4 p = vec4(position, 1.0) * world;
    gl_Position = p * viewProjection;
    vec3 n = normalize((vec4(normal, 0.0) * world).xyz);
    colour = vec4(vec3(clamp(ambient + max(dot(n, toLight), 0.0), 0.0, 1.0)), 1.0);
    uv = texCoord;
})";

const char* kPixelShader = R"(#version 330 core
in vec4 colour;
in vec2 uv;
uniform sampler2D picture;
out vec4 result;
void main() { result = colour * texture(picture, uv); })";

GLuint Compile(GLenum kind, const char* text) {
    // The caller attaches the returned shader to the program. The null length array tells GL that
    // the text ends at its terminating zero.
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    return shader;
}

// Row-major 4 x 4 products, as the engine's row-vector matrices are kept.
void Multiply(const float* a, const float* b, float* out) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0;
            // Row r of a against column c of b, so with row vectors a acts first and b second. The
            // result goes straight into out while a and b are still being read, so out must not be
            // either of them.
            for (int k = 0; k < 4; ++k) sum += a[r * 4 + k] * b[k * 4 + c];
            out[r * 4 + c] = sum;
        }
}

}  // namespace

int main(int argc, char** argv) {
    int n = SpriteCountArgument(argc, argv);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    // The attributes have to be set before the window and context are created, since SDL reads
    // them at that point.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_Window* window = SDL_CreateWindow("gl33 spheres", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL);
    // A failed window leaves the context null as well, so the one check below covers both
    // failures.
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (context == nullptr) {
        std::fprintf(stderr, "gl33-spheres-entry: %s\n", SDL_GetError());
        return 1;
    }
    // With an interval of 0 the swap does not wait for the vertical blank, which would otherwise
    // set the floor of the measured time.
    SDL_GL_SetSwapInterval(0);

    std::vector<SphereVertex> vertices;
    std::vector<std::uint16_t> indices;
    SphereMesh(&vertices, &indices);
    GLuint array, buffers[2], texture;
    glGenVertexArrays(1, &array);
    // The vertex array must be bound before the buffers are set up: it records the element buffer
    // binding and the attribute layout, so the frame loop needs no binding of its own.
    glBindVertexArray(array);
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(SphereVertex)), vertices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 2), indices.data(), GL_STATIC_DRAW);
    for (GLuint a = 0; a < 3; ++a) glEnableVertexAttribArray(a);
    // Each pointer call captures the buffer now bound to GL_ARRAY_BUFFER. A SphereVertex is eight
    // floats, 32 bytes: position at 0, normal at 12, texture coordinates at 24.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(SphereVertex), nullptr);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(SphereVertex), reinterpret_cast<void*>(12));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(SphereVertex), reinterpret_cast<void*>(24));

    std::vector<std::uint32_t> checker = Checker();
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The texels are 32-bit ARGB values, which a little-endian machine stores as the bytes B, G,
    // R, A; hence GL_BGRA for the source order.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kTextureSize, kTextureSize, 0, GL_BGRA, GL_UNSIGNED_BYTE, checker.data());
    // The smaller levels are built from level 0, so this follows the upload. The minifying filter
    // set next reads them.
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

    GLuint program = glCreateProgram();
    glAttachShader(program, Compile(GL_VERTEX_SHADER, kVertexShader));
    glAttachShader(program, Compile(GL_FRAGMENT_SHADER, kPixelShader));
    glLinkProgram(program);
    // The glUniform calls below act on the program in use, so this comes first. The sampler
    // "picture" is not set and keeps its initial 0, the texture unit that the checker is bound to.
    glUseProgram(program);
    GLint world = glGetUniformLocation(program, "world");

    // The engine's camera: a left-handed look along +z and its perspective, row-vector form.
    float distance = CameraDistance(n);
    float yScale = 1.0f / std::tan(kFieldOfView / 2), xScale = yScale / kAspect;
    // The camera stands at z = -distance, so the view only adds distance to z: a sphere centre at
    // z = 0 gets depth distance.
    float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, distance, 1};
    // With near 1 and far 3000, q is 3000 / 2999. In the projection below, z = 1 gives clip z (2q
    // - 1) - 2q = -1 over w = 1, and z = 3000 gives 3000 over w = 3000, so depth runs from -1 to
    // 1.
    float q = kFar / (kFar - kNear);
    // Depth to GL's -1..1 range: z' = 2 q z - (2 q near + ... ), written for clip space.
    float projection[16] = {xScale, 0, 0, 0, 0, yScale, 0, 0, 0, 0, 2 * q - 1, 1, 0, 0, -2 * q * kNear, 0};
    float viewProjection[16];
    Multiply(view, projection, viewProjection);
    // GL_TRUE has GL read the array row by row, which matches both the layout Multiply writes and
    // the vector-first products in the shader.
    glUniformMatrix4fv(glGetUniformLocation(program, "viewProjection"), 1, GL_TRUE, viewProjection);
    float length = std::sqrt(kLightDirection[0] * kLightDirection[0] + kLightDirection[1] * kLightDirection[1] +
                             kLightDirection[2] * kLightDirection[2]);
    // kLightDirection is the way the light travels, so it is negated and scaled to unit length:
    // (0.1, -0.7, 0.2) has length about 0.735 and becomes about (-0.136, 0.953, -0.272).
    glUniform3f(glGetUniformLocation(program, "toLight"), -kLightDirection[0] / length, -kLightDirection[1] / length,
                -kLightDirection[2] / length);
    glUniform1f(glGetUniformLocation(program, "ambient"), kAmbient);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);  // the engine's front faces wind clockwise on screen

    std::vector<SpherePlace> places = SpherePlaces(n);
    int frame = 0, drawn = 0;
    auto pump = [] {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
    };
    double ms = MillisecondsPerFrame(
        [&] {
            pump();
            glClearColor(0, 0, 128 / 255.0f, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            // Reset in every frame, so the count reported at the end is that of the last frame
            // alone.
            drawn = 0;
            for (const SpherePlace& place : places) {
                float a = SphereAngle(place, frame) * 0.017453292f, c = std::cos(a), s = std::sin(a);
                // A turn about y with the place in the last row. At 90 degrees c = 0 and s = 1, so
                // the point (1, 0, 0) goes to (0, 0, -1) before the shift. With no scaling in it,
                // the same matrix serves for the normals.
                float m[16] = {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, place.x, place.y, 0, 1};
                glUniformMatrix4fv(world, 1, GL_TRUE, m);
                // The null pointer is offset 0 into the element buffer held by the vertex array.
                // The mesh gives 12 * 13 * 2 = 312 indices in one strip.
                glDrawElements(GL_TRIANGLE_STRIP, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_SHORT, nullptr);
                ++drawn;
            }
            SDL_GL_SwapWindow(window);
            ++frame;
        },
        [] { glFinish(); });
    LetTheServerCatchUp(pump);
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo checks the version in the structure, so it must be filled in before the
    // call.
    SDL_VERSION(&info.version);
    unsigned long xWindow = SDL_GetWindowWMInfo(window, &info) ? info.info.x11.window : 0;
    // Both the window's pixels and the renderer string are taken here, while the window and its
    // context still exist.
    Report("gl33", n, ms, drawn, ReadWindow(xWindow), reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
