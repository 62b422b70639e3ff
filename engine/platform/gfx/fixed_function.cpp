// The fixed-function pipeline as GLSL, generated from a key of the state that shapes it and
// cached. Key layout:
//   word 0  vertex: 1 pre-transformed, 2 diffuse, 4 specular, 8 normal, 16 point size,
//           bits 8-11 texture coordinate count, bits 12-27 their sizes less 1 (2 bits each),
//           bit 30 drawing into the window's own buffer, bit 31 no clip control (the shader
//           maps depth, and turns off-screen targets over)
//   word 1  pixel: bits 0-3 alpha test function (0 off), 16 specular add, 32 flat shading,
//           64 every vertex's diffuse colour is opaque white (pre-transformed vertices), so
//           it is a constant rather than interpolated
//   words 2-3  reserved for lighting, fog, texture generation and clip planes
//   per stage, 4 words: ops, colour arguments, alpha arguments, texture transform
#include <sstream>

#include "device_state.h"

namespace quillon::platform::gfx {
namespace {

// Gives the GLSL text of one stage argument: the low bits choose the source and two flag bits
// modify it. The result is a single name, call or bracketed term, which lets OperationExpression
// append .a or .rgb to it and multiply it without adding brackets.
std::string ArgumentExpression(std::uint32_t arg, int stage, bool cube) {
    (void)cube;
    std::string base;
    switch (arg & kTaSelectMask) {
        case kTaDiffuse: base = "diffuse"; break;
        case kTaCurrent: base = "current"; break;
        case kTaTexture: base = "tex" + std::to_string(stage); break;
        case kTaTFactor: base = "uTextureFactor"; break;
        case kTaSpecular: base = "specular"; break;
        case kTaTemp: base = "temp"; break;
        case kTaConstant: base = "uTextureFactor"; break;
        default: base = "current"; break;
    }
    // Alpha replication comes before the complement, so with both flags a texture argument on
    // stage 1 becomes (vec4(1.0) - vec4(tex1.a)), one minus the alpha in every component.
    if (arg & kTaAlphaReplicate) base = "vec4(" + base + ".a)";
    if (arg & kTaComplement) base = "(vec4(1.0) - " + base + ")";
    return base;
}

// The result of an operation on arguments a0, a1, a2 (vec4 expressions).
std::string OperationExpression(std::uint32_t op, const std::string& a0, const std::string& a1, const std::string& a2,
                                int stage) {
    // The blend operations on texture alpha read this stage's own texture even when no argument
    // names it, so FragmentShader declares the variable for each stage it runs.
    std::string t = "tex" + std::to_string(stage);
    switch (op) {
        case kTopSelectArg1: return a1;
        case kTopSelectArg2: return a2;
        case kTopModulate: return a1 + " * " + a2;
        case kTopModulate2x: return "(" + a1 + " * " + a2 + ") * 2.0";
        case kTopModulate4x: return "(" + a1 + " * " + a2 + ") * 4.0";
        case kTopAdd: return a1 + " + " + a2;
        case kTopAddSigned: return a1 + " + " + a2 + " - vec4(0.5)";
        case kTopAddSigned2x: return "(" + a1 + " + " + a2 + " - vec4(0.5)) * 2.0";
        case kTopSubtract: return a1 + " - " + a2;
        case kTopAddSmooth: return a1 + " + " + a2 + " - " + a1 + " * " + a2;
        // GLSL's mix(x, y, t) is x * (1 - t) + y * t, so a2 goes first to make an alpha of 1 give
        // a1 and an alpha of 0 give a2. The other mix cases follow the same order.
        case kTopBlendDiffuseAlpha: return "mix(" + a2 + ", " + a1 + ", diffuse.a)";
        case kTopBlendTextureAlpha: return "mix(" + a2 + ", " + a1 + ", " + t + ".a)";
        case kTopBlendFactorAlpha: return "mix(" + a2 + ", " + a1 + ", uTextureFactor.a)";
        case kTopBlendTextureAlphaPm: return a1 + " + " + a2 + " * (1.0 - " + t + ".a)";
        case kTopBlendCurrentAlpha: return "mix(" + a2 + ", " + a1 + ", current.a)";
        case 18: return "vec4(" + a1 + ".rgb + " + a1 + ".a * " + a2 + ".rgb, " + a1 + ".a)";
        case 19: return "vec4(" + a1 + ".rgb * " + a2 + ".rgb + vec3(" + a1 + ".a), " + a1 + ".a)";
        case 20: return "vec4((1.0 - " + a1 + ".a) * " + a2 + ".rgb + " + a1 + ".rgb, " + a1 + ".a)";
        case 21: return "vec4((vec3(1.0) - " + a1 + ".rgb) * " + a2 + ".rgb + vec3(" + a1 + ".a), " + a1 + ".a)";
        // Moves both colours from 0..1 to -0.5..0.5 before the dot product, and the factor 4
        // brings the result back to full scale: (1.0, 0.5, 0.5) with itself gives 4 * 0.25 = 1.
        case 24: return "vec4(4.0 * dot(" + a1 + ".rgb - vec3(0.5), " + a2 + ".rgb - vec3(0.5)))";
        case 25: return a0 + " + " + a1 + " * " + a2;
        case kTopLerp: return "mix(" + a2 + ", " + a1 + ", " + a0 + ")";
        // An operation without a case passes its first argument through, so the stage still yields
        // valid GLSL.
        default: return a1;
    }
}

// Whether an operation on values in 0..1 can give a value outside, so needs clamping.
bool MayLeaveRange(std::uint32_t op) {
    switch (op) {
        case kTopSelectArg1: case kTopSelectArg2: case kTopModulate: case kTopBlendDiffuseAlpha:
        case kTopBlendTextureAlpha: case kTopBlendFactorAlpha: case kTopBlendCurrentAlpha: case kTopLerp:
            return false;
        default: return true;
    }
}

// Writes the vertex stage from key words 0 and 1 alone. Its outputs must match the inputs
// FragmentShader declares from the same bits, in name and in the flat qualifier, or the program
// does not link.
std::string VertexShader(const PipelineKey& key) {
    std::uint32_t v = key.words[0];
    bool pretransformed = v & 1, diffuse = v & 2, specular = v & 4, pointSize = v & 16;
    bool noClipControl = v & 0x80000000u, windowTarget = v & 0x40000000u;
    bool flat = key.words[1] & 32;
    int texCount = static_cast<int>((v >> 8) & 15);
    std::ostringstream s;
    s << "#version 330 core\n";
    s << "layout(location = 0) in vec4 aPosition;\n";
    if (diffuse) s << "layout(location = 2) in vec4 aDiffuse;\n";
    if (specular) s << "layout(location = 3) in vec4 aSpecular;\n";
    if (pointSize) s << "layout(location = 12) in float aPointSize;\n";
    // Eight coordinate sets fill locations 4 to 11. A ninth would land on the point size at 12,
    // and the key has size bits for only eight, so the count must not exceed 8.
    for (int i = 0; i < texCount; ++i) s << "layout(location = " << 4 + i << ") in vec4 aTex" << i << ";\n";
    s << "uniform vec4 uViewport;\nuniform mat4 uWorldViewProjection;\n";
    bool white = key.words[1] & 64;
    if (!white) s << (flat ? "flat " : "") << "out vec4 vDiffuse;\n";
    if (specular) s << (flat ? "flat " : "") << "out vec4 vSpecular;\n";
    for (int i = 0; i < texCount; ++i) s << "out vec4 vTex" << i << ";\n";
    s << "void main() {\n";
    if (pretransformed) {
        // Screen coordinates with pixel centres on whole numbers; w is 1 / rhw.
        s << "  float w = aPosition.w != 0.0 ? 1.0 / aPosition.w : 1.0;\n"
             "  vec2 ndc = vec2((aPosition.x + 0.5 - uViewport.x) / uViewport.z * 2.0 - 1.0,\n"
             "                  1.0 - (aPosition.y + 0.5 - uViewport.y) / uViewport.w * 2.0);\n"
             "  vec4 clip = vec4(ndc * w, aPosition.z * w, w);\n";
    } else {
        // Moves the vertex half a pixel right and down, the same shift as the + 0.5 in the
        // pre-transformed branch. Half a pixel is 1 / width in normalised coordinates, and
        // multiplying by clip.w makes it survive the divide by w.
        s << "  vec4 clip = uWorldViewProjection * vec4(aPosition.xyz, 1.0);\n"
             "  clip.x += clip.w / uViewport.z;\n"
             "  clip.y -= clip.w / uViewport.w;\n";
    }
    // Without clip control GL's own depth range is used, and off-screen targets (rows top-down)
    // are turned over here; the window's buffer already has the y axis GL expects.
    if (noClipControl) {
        if (!windowTarget) s << "  clip.y = -clip.y;\n";
        // Maps depth from 0..w to GL's -w..w: z = 0 becomes -w and z = w stays w.
        s << "  clip.z = 2.0 * clip.z - clip.w;\n";
    }
    s << "  gl_Position = clip;\n";
    if (!white) s << "  vDiffuse = " << (diffuse ? "aDiffuse" : "vec4(1.0)") << ";\n";
    if (specular) s << "  vSpecular = aSpecular;\n";
    for (int i = 0; i < texCount; ++i) {
        // The two bits hold the size less 1. For set 1 they are bits 14 and 15; a value of 1 there
        // means two values, giving vTex1 = vec4(aTex1.xy, 0.0, 1.0).
        int size = static_cast<int>((v >> (12 + 2 * i)) & 3) + 1;
        const char* fill[] = {"aTex%.x, 0.0, 0.0, 1.0", "aTex%.xy, 0.0, 1.0", "aTex%.xyz, 1.0", "aTex%"};
        std::string f = fill[size - 1];
        f.replace(f.find('%'), 1, std::to_string(i));
        s << "  vTex" << i << " = vec4(" << f << ");\n";
    }
    if (pointSize) s << "  gl_PointSize = aPointSize;\n";
    s << "}\n";
    return s.str();
}

// Writes the pixel stage as a chain: current starts as the diffuse colour, each stage replaces
// current or temp, then the specular colour is added, the alpha test runs and current is written
// out. A result left in temp reaches the output only if a later stage reads it.
std::string FragmentShader(const PipelineKey& key) {
    std::uint32_t v = key.words[0];
    int texCount = static_cast<int>((v >> 8) & 15);
    bool flat = key.words[1] & 32;
    std::ostringstream s;
    s << "#version 330 core\n";
    bool specular = v & 4;
    bool white = key.words[1] & 64;
    if (!white) s << (flat ? "flat " : "") << "in vec4 vDiffuse;\n";
    if (specular) s << (flat ? "flat " : "") << "in vec4 vSpecular;\n";
    for (int i = 0; i < texCount; ++i) s << "in vec4 vTex" << i << ";\n";
    s << "uniform vec4 uTextureFactor;\nuniform float uAlphaRef;\n";
    // Samplers are declared for each stage whose key names a texture kind, including stages after
    // the chain has ended. GL may drop those it finds unused, and their location is then -1.
    for (int stage = 0; stage < kStageCount; ++stage) {
        std::uint32_t kind = (key.words[4 + stage * 4] >> 10) & 3;
        if (kind == 1) s << "uniform sampler2D uTexture" << stage << ";\n";
        if (kind == 2) s << "uniform samplerCube uTexture" << stage << ";\n";
    }
    s << "out vec4 oColour;\nvoid main() {\n";
    s << "  vec4 diffuse = " << (white ? "vec4(1.0)" : "vDiffuse") << ";\n  vec4 specular = " << (specular ? "vSpecular" : "vec4(0.0)")
      << ";\n  vec4 current = diffuse;\n  vec4 temp = vec4(0.0);\n";
    for (int stage = 0; stage < kStageCount; ++stage) {
        std::uint32_t w0 = key.words[4 + stage * 4], w1 = key.words[5 + stage * 4], w2 = key.words[6 + stage * 4];
        std::uint32_t colourOp = w0 & 31, alphaOp = (w0 >> 5) & 31, kind = (w0 >> 10) & 3, coords = (w0 >> 12) & 7;
        bool toTemp = (w0 >> 15) & 1;
        // The first stage with its colour operation off ends the whole chain, so later stages have
        // no effect even when their own words are filled in.
        if (colourOp == kTopDisable || colourOp == 0) break;
        std::string tex = "tex" + std::to_string(stage);
        // Coordinates the vertex format lacks count as no texture, since reading a vTex that was
        // never declared would not compile.
        if (kind == 0 || static_cast<int>(coords) >= texCount) {
            // A stage without a texture reads white.
            s << "  vec4 " << tex << " = vec4(1.0);\n";
        } else {
            s << "  vec4 " << tex << " = texture(uTexture" << stage << ", vTex" << coords << (kind == 2 ? ".xyz" : ".xy")
              << ");\n";
        }
        bool cube = kind == 2;
        std::string c = OperationExpression(colourOp, ArgumentExpression((w1 >> 16) & 0xFF, stage, cube),
                                            ArgumentExpression(w1 & 0xFF, stage, cube),
                                            ArgumentExpression((w1 >> 8) & 0xFF, stage, cube), stage);
        // With the alpha operation off, alpha is carried over from current. That holds when the
        // stage writes to temp as well: temp then gets current's alpha, not its own old one.
        std::string a = alphaOp == kTopDisable || alphaOp == 0
                            ? std::string("current")
                            : OperationExpression(alphaOp, ArgumentExpression((w2 >> 16) & 0xFF, stage, cube),
                                                  ArgumentExpression(w2 & 0xFF, stage, cube),
                                                  ArgumentExpression((w2 >> 8) & 0xFF, stage, cube), stage);
        // The brackets are needed because operations return bare sums and products: without them
        // tex0 * diffuse.rgb would apply .rgb to the last operand only.
        std::string rgb = "(" + c + ").rgb", alpha = "(" + a + ").a";
        if (MayLeaveRange(colourOp)) rgb = "clamp(" + rgb + ", 0.0, 1.0)";
        if (alphaOp != kTopDisable && alphaOp != 0 && MayLeaveRange(alphaOp)) alpha = "clamp(" + alpha + ", 0.0, 1.0)";
        // Colour and alpha go into one assignment, so the alpha expression still sees the value
        // current had before this stage.
        s << "  " << (toTemp ? "temp" : "current") << " = vec4(" << rgb << ", " << alpha << ");\n";
    }
    // Only the colour changes here, so the alpha test below compares the alpha the stages
    // produced.
    if (key.words[1] & 16) s << "  current.rgb = clamp(current.rgb + specular.rgb, 0.0, 1.0);\n";
    std::uint32_t alphaFunc = key.words[1] & 15;
    if (alphaFunc != 0) {
        // The alpha test compares 8-bit values, as the reference is one.
        const char* compare[] = {"", "false", "<", "==", "<=", ">", "!=", ">=", "true"};
        // Rounds alpha to the nearest 8-bit step: 0.25 gives floor(64.25) = 64. uAlphaRef must
        // therefore be given in 0..255, not 0..1.
        s << "  float a8 = floor(current.a * 255.0 + 0.5);\n";
        if (alphaFunc == 1) s << "  discard;\n";
        else if (alphaFunc != 8) s << "  if (!(a8 " << compare[alphaFunc] << " uAlphaRef)) discard;\n";
    }
    s << "  oColour = current;\n}\n";
    return s.str();
}

// The shader's name is returned even when compiling failed. The log goes to stderr together with
// the full source, and the failure shows again when ProgramFor links.
GLuint Compile(GLenum type, const std::string& source) {
    GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        std::fprintf(stderr, "quillon: shader did not compile: %s\n%s\n", log, text);
    }
    return shader;
}

}  // namespace

// Mixes in the words one after another, so the same values in another order normally hash
// differently. All words count, the reserved ones too: keys that differ only in bits the shaders
// ignore still get separate programs, so unused bits should be filled the same way each time.
std::size_t PipelineKeyHash::operator()(const PipelineKey& key) const {
    std::size_t h = 1469598103934665603ull;
    for (std::uint32_t w : key.words) h = (h ^ w) * 1099511628211ull;
    return h;
}

// Finds the program for a key or builds it on first use. A program that did not link is cached as
// well, so its messages appear once per key and not at each draw. The returned pointer leads into
// the cache, which keeps ownership.
Program* ProgramFor(DeviceState& s, const PipelineKey& key) {
    auto found = s.programs.find(key);
    if (found != s.programs.end()) return &found->second;
    GLuint vs = Compile(GL_VERTEX_SHADER, VertexShader(key));
    GLuint fs = Compile(GL_FRAGMENT_SHADER, FragmentShader(key));
    Program program;
    program.name = glCreateProgram();
    glAttachShader(program.name, vs);
    glAttachShader(program.name, fs);
    glLinkProgram(program.name);
    GLint linked = 0;
    glGetProgramiv(program.name, GL_LINK_STATUS, &linked);
    if (!linked) {
        char log[2048];
        glGetProgramInfoLog(program.name, sizeof log, nullptr, log);
        std::fprintf(stderr, "quillon: program did not link: %s\n", log);
    }
    // While attached, the shaders are only marked for deletion; GL frees them when the program
    // itself is deleted.
    glDeleteShader(vs);
    glDeleteShader(fs);
    program.viewport = glGetUniformLocation(program.name, "uViewport");
    program.textureFactor = glGetUniformLocation(program.name, "uTextureFactor");
    program.alphaRef = glGetUniformLocation(program.name, "uAlphaRef");
    program.worldViewProjection = glGetUniformLocation(program.name, "uWorldViewProjection");
    // glUniform1i acts on the program in use, so this one has to be made current first.
    // boundProgram is updated with it to keep the device's record in step with GL.
    glUseProgram(program.name);
    s.boundProgram = program.name;
    for (int stage = 0; stage < kStageCount; ++stage) {
        program.samplers[stage] = glGetUniformLocation(program.name, ("uTexture" + std::to_string(stage)).c_str());
        // Stage n reads texture unit n. The program object keeps this setting, so it is made once
        // here and not per draw.
        if (program.samplers[stage] >= 0) glUniform1i(program.samplers[stage], stage);
    }
    return &s.programs.emplace(key, program).first->second;
}

}  // namespace quillon::platform::gfx
