// The GLSL both stages of every program share: the varyings they meet through, the vertex
// inputs, the constant registers, and the closing routines that put every vertex stage on
// the same pixels and run the alpha test after every pixel stage.
#include <cstdio>

#include "pipeline.h"

namespace quillon::platform::gfx {
namespace {

// Texture coordinates are eight varyings rather than an array: the linker drops the ones the
// pixel stage does not read, which it does not do for array elements. Smooth and flat copies
// of the colours: a stage's interpolation qualifiers must match the
// other stage's, so both are always there and the closing routine fills the flat ones.
const char* const kVaryings =
    "VARYING vec4 qDiffuse;\n"
    "VARYING vec4 qSpecular;\n"
    "VARYING vec4 qTexCoord0;\n"
    "VARYING vec4 qTexCoord1;\n"
    "VARYING vec4 qTexCoord2;\n"
    "VARYING vec4 qTexCoord3;\n"
    "VARYING vec4 qTexCoord4;\n"
    "VARYING vec4 qTexCoord5;\n"
    "VARYING vec4 qTexCoord6;\n"
    "VARYING vec4 qTexCoord7;\n"
    "VARYING float qFog;\n"
    "flat VARYING vec4 qDiffuseFlat;\n"
    "flat VARYING vec4 qSpecularFlat;\n";

// Constant registers, shared by every program through one uniform buffer per stage. In the
// standard layout each element of these arrays takes 16 bytes.
const char* const kVertexConstants =
    "layout(std140) uniform QuillonVertexConstants {\n"
    "  vec4 vsFloat[256];\n"
    "  ivec4 vsInt[16];\n"
    "  bool vsBool[16];\n"
    "};\n";
const char* const kPixelConstants =
    "layout(std140) uniform QuillonPixelConstants {\n"
    "  vec4 psFloat[32];\n"
    "  ivec4 psInt[16];\n"
    "  bool psBool[16];\n"
    "};\n";

std::string WithQualifier(const char* varyings, const char* qualifier) {
    std::string text = varyings;
    for (std::size_t at = text.find("VARYING"); at != std::string::npos; at = text.find("VARYING", at)) {
        text.replace(at, 7, qualifier);
    }
    return text;
}

}  // namespace

const char* AttributeName(std::uint32_t slot) {
    static const char* const names[kSlotCount] = {
        "aPosition",  "aBlendWeight", "aBlendIndices", "aNormal",    "aPointSize", "aDiffuse",
        "aSpecular",  "aTexCoord0",   "aTexCoord1",    "aTexCoord2", "aTexCoord3", "aTexCoord4",
        "aTexCoord5", "aTexCoord6",   "aTexCoord7",    "aTangent",   "aBinormal"};
    return slot < kSlotCount ? names[slot] : "";
}

std::string VertexContract() {
    std::string s = "#version 330 core\n";
    s += WithQualifier(kVaryings, "out");
    // What a vertex stage hands to the closing routine: the position in the platform's clip
    // space and the point size in pixels.
    s += "vec4 qPosition;\nfloat qPointSize;\nout float gl_ClipDistance[6];\n";
    s += "uniform vec4 uViewport;\nuniform vec3 uConventions;\nuniform vec4 uClipPlanes[6];\n"
         "uniform vec4 uPointSize;\n";
    return s;
}

std::string PixelContract() {
    std::string s = "#version 330 core\n";
    s += WithQualifier(kVaryings, "in");
    s += "vec4 qColour;\nout vec4 oColour;\nuniform float uAlphaRef;\n";
    return s;
}

// The platform puts pixel centres on whole coordinates, GL on halves: every vertex moves half a
// pixel right and down. Then the current target's conventions: with clip control they are
// (1, 1, 0); without it, off-screen targets (rows top-down) are turned over and depth maps
// from 0..1 to GL's -1..1. Clip planes are in the platform's clip space. A generated stage
// defines QUILLON_CLIP_PLANES and QUILLON_POINT_SIZE to 0 when it needs neither, so that the
// rasterizer is handed no outputs it does not use; a stage from outside always writes both.
std::string VertexClosing() {
    return "void quillonCloseVertex() {\n"
           "  vec4 p = qPosition;\n"
           "#if QUILLON_CLIP_PLANES\n"
           "  for (int i = 0; i < 6; ++i) gl_ClipDistance[i] = dot(p, uClipPlanes[i]);\n"
           "#endif\n"
           "  p.x += p.w / uViewport.z;\n"
           "  p.y -= p.w / uViewport.w;\n"
           "  p.y *= uConventions.x;\n"
           "  p.z = p.z * uConventions.y + p.w * uConventions.z;\n"
           "  gl_Position = p;\n"
           "#if QUILLON_POINT_SIZE\n"
           "  gl_PointSize = clamp(qPointSize, uPointSize.y, uPointSize.z);\n"
           "#endif\n"
           "  qDiffuseFlat = qDiffuse;\n"
           "  qSpecularFlat = qSpecular;\n"
           "}\n";
}

// The alpha test compares 8-bit values, as the reference is one. A generated pixel stage
// defines QUILLON_ALPHA_FUNCTION as its key's constant, so that the compiler keeps only the test
// it needs (and no discard at all without one); a stage from outside reads it from a uniform.
std::string PixelClosing() {
    return "void quillonClosePixel() {\n"
           "  float a8 = floor(qColour.a * 255.0 + 0.5);\n"
           "  bool pass = true;\n"
           "  if (QUILLON_ALPHA_FUNCTION == 1) pass = false;\n"
           "  else if (QUILLON_ALPHA_FUNCTION == 2) pass = a8 < uAlphaRef;\n"
           "  else if (QUILLON_ALPHA_FUNCTION == 3) pass = a8 == uAlphaRef;\n"
           "  else if (QUILLON_ALPHA_FUNCTION == 4) pass = a8 <= uAlphaRef;\n"
           "  else if (QUILLON_ALPHA_FUNCTION == 5) pass = a8 > uAlphaRef;\n"
           "  else if (QUILLON_ALPHA_FUNCTION == 6) pass = a8 != uAlphaRef;\n"
           "  else if (QUILLON_ALPHA_FUNCTION == 7) pass = a8 >= uAlphaRef;\n"
           "  if (!pass) discard;\n"
           "  oColour = qColour;\n"
           "}\n";
}

// The fog factor of a fog mode (1 exp, 2 exp2, 3 linear) at depth or distance d, with fog =
// (start, end, density). Linear fog whose start and end are the same is a step at that depth.
std::string FogFactorFunction() {
    return "uniform vec4 uFog;\n"
           "float quillonFogFactor(int mode, float d) {\n"
           "  if (mode == 3) {\n"
           "    if (uFog.y == uFog.x) return d < uFog.y ? 1.0 : 0.0;\n"
           "    return clamp((uFog.y - d) / (uFog.y - uFog.x), 0.0, 1.0);\n"
           "  }\n"
           "  if (mode == 1) return clamp(exp(-d * uFog.z), 0.0, 1.0);\n"
           "  return clamp(exp(-(d * uFog.z) * (d * uFog.z)), 0.0, 1.0);\n"
           "}\n";
}

std::string WrapVertexShader(const std::string& text) {
    std::string s = VertexContract() + kVertexConstants;
    for (std::uint32_t slot = 0; slot < kSlotCount; ++slot) s += std::string("in vec4 ") + AttributeName(slot) + ";\n";
    s += "#define QUILLON_CLIP_PLANES 1\n#define QUILLON_POINT_SIZE 1\n" + VertexClosing();
    s += "#define main quillonShaderMain\n#line 1\n" + text + "\n#undef main\n";
    s += "void main() {\n"
         "  qPosition = vec4(0.0, 0.0, 0.0, 1.0);\n"
         "  qDiffuse = vec4(1.0);\n"
         "  qSpecular = vec4(0.0);\n"
         "  qTexCoord0 = qTexCoord1 = qTexCoord2 = qTexCoord3 = vec4(0.0, 0.0, 0.0, 1.0);\n"
         "  qTexCoord4 = qTexCoord5 = qTexCoord6 = qTexCoord7 = vec4(0.0, 0.0, 0.0, 1.0);\n"
         "  qFog = 1.0;\n"
         "  qPointSize = uPointSize.x;\n"
         "  quillonShaderMain();\n"
         "  quillonCloseVertex();\n"
         "}\n";
    return s;
}

std::string WrapPixelShader(const std::string& text) {
    std::string s = PixelContract() + kPixelConstants;
    s += "uniform int uAlphaFunction;\n#define QUILLON_ALPHA_FUNCTION uAlphaFunction\n" + PixelClosing();
    s += "#define main quillonShaderMain\n#line 1\n" + text + "\n#undef main\n";
    s += "void main() {\n  qColour = vec4(0.0);\n  quillonShaderMain();\n  quillonClosePixel();\n}\n";
    return s;
}

GLuint CompileStage(GLenum type, const std::string& source, std::string* log) {
    GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok) return shader;
    char buffer[4096];
    glGetShaderInfoLog(shader, sizeof buffer, nullptr, buffer);
    if (log) *log = buffer;
    glDeleteShader(shader);
    return 0;
}

}  // namespace quillon::platform::gfx
