// The fixed-function pixel stage as GLSL, generated from a PixelStageKey: the texture stages'
// operations on their arguments, the specular sum and the alpha test.
#include <sstream>

#include "pipeline.h"

namespace quillon::platform::gfx {
namespace {

// Turns one stage argument into GLSL text. The low bits choose the source and two flag bits modify
// it; texture and constant sources carry the stage number, so stage 2 reads tex2 and
// uStageConstants[2].
std::string ArgumentExpression(std::uint32_t arg, int stage) {
    std::string base;
    switch (arg & kTaSelectMask) {
        case kTaDiffuse: base = "diffuse"; break;
        case kTaCurrent: base = "current"; break;
        case kTaTexture: base = "tex" + std::to_string(stage); break;
        case kTaTFactor: base = "uTextureFactor"; break;
        case kTaSpecular: base = "specular"; break;
        case kTaTemp: base = "temp"; break;
        case kTaConstant: base = "uStageConstants[" + std::to_string(stage) + "]"; break;
        default: base = "current"; break;
    }
    // With both flags set on stage 0's texture the text is (vec4(1.0) - vec4(tex0.a)). The outer
    // brackets matter: callers append .rgb or .a and put the text into products, where a bare
    // subtraction would bind wrongly.
    if (arg & kTaAlphaReplicate) base = "vec4(" + base + ".a)";
    if (arg & kTaComplement) base = "(vec4(1.0) - " + base + ")";
    return base;
}

// The result of an operation on arguments a0, a1, a2 (vec4 expressions).
std::string OperationExpression(std::uint32_t op, const std::string& a0, const std::string& a1, const std::string& a2,
                                int stage) {
    std::string t = "tex" + std::to_string(stage);
    // The expressions come back without outer brackets, so a caller must add them before taking
    // components, as GeneratePixelStage does.
    switch (op) {
        case kTopSelectArg1: return a1;
        case kTopSelectArg2: return a2;
        case kTopModulate: return a1 + " * " + a2;
        case kTopModulate2x: return "(" + a1 + " * " + a2 + ") * 2.0";
        case kTopModulate4x: return "(" + a1 + " * " + a2 + ") * 4.0";
        case kTopAdd: return a1 + " + " + a2;
        // The 0.5 bias lets an argument darken as well as brighten: 0.75 + 0.25 - 0.5 leaves 0.5,
        // and 0.25 + 0.25 - 0.5 gives 0.
        case kTopAddSigned: return a1 + " + " + a2 + " - vec4(0.5)";
        case kTopAddSigned2x: return "(" + a1 + " + " + a2 + " - vec4(0.5)) * 2.0";
        case kTopSubtract: return a1 + " - " + a2;
        case kTopAddSmooth: return a1 + " + " + a2 + " - " + a1 + " * " + a2;
        // mix returns its second operand at weight 1, so a2 goes first: an alpha of 1 gives a1 and
        // an alpha of 0 gives a2. The other blends and the lerp use the same order.
        case kTopBlendDiffuseAlpha: return "mix(" + a2 + ", " + a1 + ", diffuse.a)";
        case kTopBlendTextureAlpha: return "mix(" + a2 + ", " + a1 + ", " + t + ".a)";
        case kTopBlendFactorAlpha: return "mix(" + a2 + ", " + a1 + ", uTextureFactor.a)";
        // Here a1 is added unscaled, as already multiplied by its alpha. With a1 0.5, a2 0.4 and a
        // texture alpha of 0.75, the result is 0.5 + 0.4 * 0.25 = 0.6.
        case kTopBlendTextureAlphaPm: return a1 + " + " + a2 + " * (1.0 - " + t + ".a)";
        case kTopBlendCurrentAlpha: return "mix(" + a2 + ", " + a1 + ", current.a)";
        case kTopModulateAlphaAddColor: return "vec4(" + a1 + ".rgb + " + a1 + ".a * " + a2 + ".rgb, " + a1 + ".a)";
        case kTopModulateColorAddAlpha: return "vec4(" + a1 + ".rgb * " + a2 + ".rgb + vec3(" + a1 + ".a), " + a1 + ".a)";
        case kTopModulateInvAlphaAddColor:
            return "vec4((1.0 - " + a1 + ".a) * " + a2 + ".rgb + " + a1 + ".rgb, " + a1 + ".a)";
        case kTopModulateInvColorAddAlpha:
            return "vec4((vec3(1.0) - " + a1 + ".rgb) * " + a2 + ".rgb + vec3(" + a1 + ".a), " + a1 + ".a)";
        // Subtracting 0.5 and multiplying by 4 equals expanding both arguments from 0..1 to -1..1
        // before the dot product. Two arguments of (0.5, 0.5, 1.0) give 4 * 0.25 = 1, repeated in
        // all four components.
        case kTopDotProduct3: return "vec4(4.0 * dot(" + a1 + ".rgb - vec3(0.5), " + a2 + ".rgb - vec3(0.5)))";
        case kTopMultiplyAdd: return a0 + " + " + a1 + " * " + a2;
        case kTopLerp: return "mix(" + a2 + ", " + a1 + ", " + a0 + ")";
        default: return a1;
    }
}

// Whether an operation on values in 0..1 can give a value outside, so needs clamping.
bool MayLeaveRange(std::uint32_t op) {
    // Selections, plain products and mixes of values in 0..1 stay there. An operation not listed
    // is reported as able to leave the range, since an extra clamp does not alter a value already
    // inside it.
    switch (op) {
        case kTopSelectArg1: case kTopSelectArg2: case kTopModulate: case kTopBlendDiffuseAlpha:
        case kTopBlendTextureAlpha: case kTopBlendFactorAlpha: case kTopBlendCurrentAlpha: case kTopLerp:
            return false;
        default: return true;
    }
}

// The coordinates a stage samples with: the sprite's on points, else the stage's varying,
// divided by the chosen component when projected.
std::string SampleCoordinates(const PixelStageKey& key, int stage) {
    const PixelStageKey::Stage& st = key.stages[stage];
    bool cube = st.texture == PixelStageKey::kTextureCube;
    // Sprite coordinates take precedence over the stage's own set, so projection has no effect on
    // them.
    if (key.pointSprite) return cube ? "vec3(gl_PointCoord, 0.0)" : "gl_PointCoord";
    std::string c = "qTexCoord" + std::to_string(stage);
    // The range check also guards the table index. A projected value of 3 on stage 0 gives
    // qTexCoord0.xy / qTexCoord0.z.
    if (st.projected >= 1 && st.projected <= 4) {
        const char* by[] = {"x", "y", "z", "w"};
        std::string divisor = c + "." + by[st.projected - 1];
        return cube ? c + ".xyz / " + divisor : c + ".xy / " + divisor;
    }
    return cube ? c + ".xyz" : c + ".xy";
}

}  // namespace

// Builds the source as text in the order GLSL needs: declarations and helper functions first, then
// a main that runs the stages one after another on the variables current and temp.
std::string GeneratePixelStage(const PixelStageKey& key) {
    std::ostringstream s;
    s << PixelContract();
    s << "uniform vec4 uTextureFactor;\nuniform vec4 uStageConstants[8];\n";
    for (int stage = 0; stage < kStageCount; ++stage) {
        std::uint8_t kind = key.stages[stage].texture;
        // The number in the sampler's name is also its texture unit: Link looks up qSampler0,
        // qSampler1 and so on and points each at the unit of that number.
        if (kind == PixelStageKey::kTexture2d) s << "uniform sampler2D qSampler" << stage << ";\n";
        if (kind == PixelStageKey::kTextureCube) s << "uniform samplerCube qSampler" << stage << ";\n";
    }
    if (key.fog) s << FogFactorFunction() << "uniform vec4 uFogColour;\n";
    // The define has to precede the closing routine's text, because a macro affects only what
    // follows it.
    s << "#define QUILLON_ALPHA_FUNCTION " << static_cast<int>(key.alphaFunction) << "\n" << PixelClosing();
    s << "void main() {\n";
    const char* diffuse = key.diffuseWhite ? "vec4(1.0)" : key.flatShading ? "qDiffuseFlat" : "qDiffuse";
    s << "  vec4 diffuse = " << diffuse << ";\n";
    s << "  vec4 specular = " << (key.flatShading ? "qSpecularFlat" : "qSpecular") << ";\n";
    s << "  vec4 current = diffuse;\n  vec4 temp = vec4(0.0);\n";
    for (int stage = 0; stage < kStageCount; ++stage) {
        const PixelStageKey::Stage& st = key.stages[stage];
        // Zero is the key's default, so the stages PixelKeyOf never filled in end the chain just
        // as a disabled one does.
        if (st.colourOp == kTopDisable || st.colourOp == 0) break;
        std::string tex = "tex" + std::to_string(stage);
        if (st.texture == PixelStageKey::kNoTexture) {
            // A stage without a texture reads white.
            s << "  vec4 " << tex << " = vec4(1.0);\n";
        } else {
            s << "  vec4 " << tex << " = texture(qSampler" << stage << ", " << SampleCoordinates(key, stage) << ");\n";
        }
        auto arg = [&](std::uint8_t a) { return ArgumentExpression(a, stage); };
        std::string c = OperationExpression(st.colourOp, arg(st.colourArgs[0]), arg(st.colourArgs[1]),
                                            arg(st.colourArgs[2]), stage);
        // With the alpha operation off, the stage passes on current's alpha, even when its result
        // goes to temp.
        bool alphaOn = st.alphaOp != kTopDisable && st.alphaOp != 0;
        std::string a = alphaOn ? OperationExpression(st.alphaOp, arg(st.alphaArgs[0]), arg(st.alphaArgs[1]),
                                                      arg(st.alphaArgs[2]), stage)
                                : std::string("current");
        // The brackets make the component selection cover the whole expression; in diffuse *
        // tex0.rgb it would apply to tex0 alone.
        std::string rgb = "(" + c + ").rgb", alpha = "(" + a + ").a";
        if (MayLeaveRange(st.colourOp)) rgb = "clamp(" + rgb + ", 0.0, 1.0)";
        if (alphaOn && MayLeaveRange(st.alphaOp)) alpha = "clamp(" + alpha + ", 0.0, 1.0)";
        // Colour and alpha are assigned in one statement, so both read the value of current from
        // before this stage.
        s << "  " << (st.toTemp ? "temp" : "current") << " = vec4(" << rgb << ", " << alpha << ");\n";
    }
    // Specular is added after the last stage and before fog, so fog covers highlights too.
    if (key.specularAdd) s << "  current.rgb = clamp(current.rgb + specular.rgb, 0.0, 1.0);\n";
    if (key.fog) {
        // The fog colour over the result, by the factor (1: no fog); alpha is untouched.
        s << "  float fogFactor = " << (key.fog == 1 ? std::string("clamp(qFog, 0.0, 1.0)")
                                                    : "quillonFogFactor(" + std::to_string(key.fog - 2) + ", qFog)")
          << ";\n";
        // A factor of 0.25 keeps a quarter of the pixel's colour and takes three quarters from the
        // fog.
        s << "  current.rgb = mix(uFogColour.rgb, current.rgb, fogFactor);\n";
    }
    s << "  qColour = current;\n  quillonClosePixel();\n}\n";
    return s.str();
}

}  // namespace quillon::platform::gfx
