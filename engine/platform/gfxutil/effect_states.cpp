/*
 * Turns one `State = value` assignment of an effect into a kind, a number, an index and either a
 * resolved value or the name of the parameter that supplies it. ResolveEffectState drives it: it
 * looks the name up without regard to case in the table from StateNames, checks the index, tries
 * ReferencedParameter, and only then reads a literal. The entry's Values kind picks the reader,
 * VectorLiteral for vectors or Scalar for the rest, with ValueNames supplying the words Scalar
 * accepts. The tables are function-local statics built on first use and unchanged afterwards, so
 * no call depends on an earlier one.
 */
#include "effect_states.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>

#include "plain_text.h"
#include "platform/gfx/gfx_constants.h"

namespace quillon::platform::gfxutil {
namespace {

namespace g = platform::gfx;

// How a state's value is written.
enum class Values {
    // kNumber, kFloat, kBool, kVector and kMatrix have no named values. A new kind that has names
    // needs its own table and a case in ValueNames; without the case Scalar accepts only a plain
    // number or TRUE/FALSE for it.
    kNumber, kFloat, kBool, kZEnable, kFill, kShade, kBlend, kCull, kCompare, kBlendOp, kStencil, kFog,
    kMaterialSource, kVertexBlend, kColorWrite, kTextureOp, kTextureArg, kAddress, kFilter, kTexCoordIndex,
    kTextureTransform, kLightType, kVector, kMatrix,
};

// What number means depends on kind: a render, stage or sampler state, the first of a run of
// transforms, or a light or material member. It is 0 where the kind alone identifies the state.
// Numbers of different kinds may coincide, so neither field is enough without the other.
struct StateName {
    EffectStateKind kind;
    std::uint32_t number;
    Values values;
};

// Builds the table once and hands out a reference that stays valid for the rest of the program.
// Keys are in lower case, so a lookup must lower its name first, as ResolveEffectState does.
const std::map<std::string, StateName>& StateNames() {
    using K = EffectStateKind;
    static const std::map<std::string, StateName> names = [] {
        std::map<std::string, StateName> n;
        // Assigning through n[...] means a name entered twice keeps the last entry, across all
        // kinds, because the helpers below write to the same map.
        auto render = [&](const char* name, std::uint32_t number, Values values) { n[Lower(name)] = {K::kRender, number, values}; };
        render("ZEnable", g::kRsZEnable, Values::kZEnable);
        render("FillMode", g::kRsFillMode, Values::kFill);
        render("ShadeMode", g::kRsShadeMode, Values::kShade);
        render("ZWriteEnable", g::kRsZWriteEnable, Values::kBool);
        render("AlphaTestEnable", g::kRsAlphaTestEnable, Values::kBool);
        render("LastPixel", g::kRsLastPixel, Values::kBool);
        render("SrcBlend", g::kRsSrcBlend, Values::kBlend);
        render("DestBlend", g::kRsDestBlend, Values::kBlend);
        render("CullMode", g::kRsCullMode, Values::kCull);
        render("ZFunc", g::kRsZFunc, Values::kCompare);
        render("AlphaRef", g::kRsAlphaRef, Values::kNumber);
        render("AlphaFunc", g::kRsAlphaFunc, Values::kCompare);
        render("DitherEnable", g::kRsDitherEnable, Values::kBool);
        render("AlphaBlendEnable", g::kRsAlphaBlendEnable, Values::kBool);
        render("FogEnable", g::kRsFogEnable, Values::kBool);
        render("SpecularEnable", g::kRsSpecularEnable, Values::kBool);
        render("FogColor", g::kRsFogColor, Values::kNumber);
        render("FogTableMode", g::kRsFogTableMode, Values::kFog);
        render("FogStart", g::kRsFogStart, Values::kFloat);
        render("FogEnd", g::kRsFogEnd, Values::kFloat);
        render("FogDensity", g::kRsFogDensity, Values::kFloat);
        render("RangeFogEnable", g::kRsRangeFogEnable, Values::kBool);
        render("StencilEnable", g::kRsStencilEnable, Values::kBool);
        render("StencilFail", g::kRsStencilFail, Values::kStencil);
        render("StencilZFail", g::kRsStencilZFail, Values::kStencil);
        render("StencilPass", g::kRsStencilPass, Values::kStencil);
        render("StencilFunc", g::kRsStencilFunc, Values::kCompare);
        render("StencilRef", g::kRsStencilRef, Values::kNumber);
        render("StencilMask", g::kRsStencilMask, Values::kNumber);
        render("StencilWriteMask", g::kRsStencilWriteMask, Values::kNumber);
        render("TextureFactor", g::kRsTextureFactor, Values::kNumber);
        // The wrap states lie in two separate runs, hence two loops: Wrap0 to Wrap7 are 128 to
        // 135. The temporary string behind c_str() lives until the call returns, and render has
        // made its own key by then.
        for (int i = 0; i < 8; ++i) render(("Wrap" + std::to_string(i)).c_str(), 128 + static_cast<std::uint32_t>(i), Values::kNumber);
        // The base is 190 because i starts at 8 here: Wrap8 is 190 + 8 = 198 and Wrap15 is 205.
        for (int i = 8; i < 16; ++i) render(("Wrap" + std::to_string(i)).c_str(), 190 + static_cast<std::uint32_t>(i), Values::kNumber);
        render("Clipping", g::kRsClipping, Values::kBool);
        render("Lighting", g::kRsLighting, Values::kBool);
        render("Ambient", g::kRsAmbient, Values::kNumber);
        render("FogVertexMode", g::kRsFogVertexMode, Values::kFog);
        render("ColorVertex", g::kRsColorVertex, Values::kBool);
        render("LocalViewer", g::kRsLocalViewer, Values::kBool);
        render("NormalizeNormals", g::kRsNormalizeNormals, Values::kBool);
        render("DiffuseMaterialSource", g::kRsDiffuseMaterialSource, Values::kMaterialSource);
        render("SpecularMaterialSource", g::kRsSpecularMaterialSource, Values::kMaterialSource);
        render("AmbientMaterialSource", g::kRsAmbientMaterialSource, Values::kMaterialSource);
        render("EmissiveMaterialSource", g::kRsEmissiveMaterialSource, Values::kMaterialSource);
        render("VertexBlend", g::kRsVertexBlend, Values::kVertexBlend);
        render("ClipPlaneEnable", g::kRsClipPlaneEnable, Values::kNumber);
        render("PointSize", g::kRsPointSize, Values::kFloat);
        // The point size limits and scale factors are entered both with and without the
        // underscore; both spellings must keep the same number and value kind.
        render("PointSize_Min", g::kRsPointSizeMin, Values::kFloat);
        render("PointSizeMin", g::kRsPointSizeMin, Values::kFloat);
        render("PointSpriteEnable", g::kRsPointSpriteEnable, Values::kBool);
        render("PointScaleEnable", g::kRsPointScaleEnable, Values::kBool);
        render("PointScale_A", g::kRsPointScaleA, Values::kFloat);
        render("PointScale_B", g::kRsPointScaleB, Values::kFloat);
        render("PointScale_C", g::kRsPointScaleC, Values::kFloat);
        render("PointScaleA", g::kRsPointScaleA, Values::kFloat);
        render("PointScaleB", g::kRsPointScaleB, Values::kFloat);
        render("PointScaleC", g::kRsPointScaleC, Values::kFloat);
        render("MultiSampleAntialias", g::kRsMultisampleAntialias, Values::kBool);
        render("MultiSampleMask", g::kRsMultisampleMask, Values::kNumber);
        render("PointSize_Max", g::kRsPointSizeMax, Values::kFloat);
        render("PointSizeMax", g::kRsPointSizeMax, Values::kFloat);
        render("IndexedVertexBlendEnable", g::kRsIndexedVertexBlendEnable, Values::kBool);
        render("ColorWriteEnable", g::kRsColorWriteEnable, Values::kColorWrite);
        render("BlendOp", g::kRsBlendOp, Values::kBlendOp);
        render("ScissorTestEnable", g::kRsScissorTestEnable, Values::kBool);
        render("SlopeScaleDepthBias", g::kRsSlopeScaleDepthBias, Values::kFloat);
        render("TwoSidedStencilMode", g::kRsTwoSidedStencilMode, Values::kBool);
        render("CcwStencilFail", g::kRsCcwStencilFail, Values::kStencil);
        render("CcwStencilZFail", g::kRsCcwStencilZFail, Values::kStencil);
        render("CcwStencilPass", g::kRsCcwStencilPass, Values::kStencil);
        render("CcwStencilFunc", g::kRsCcwStencilFunc, Values::kCompare);
        render("BlendFactor", g::kRsBlendFactor, Values::kNumber);
        render("DepthBias", g::kRsDepthBias, Values::kFloat);
        render("SeparateAlphaBlendEnable", g::kRsSeparateAlphaBlendEnable, Values::kBool);
        render("SrcBlendAlpha", g::kRsSrcBlendAlpha, Values::kBlend);
        render("DestBlendAlpha", g::kRsDestBlendAlpha, Values::kBlend);
        render("BlendOpAlpha", g::kRsBlendOpAlpha, Values::kBlendOp);

        auto stage = [&](const char* name, std::uint32_t number, Values values) { n[Lower(name)] = {K::kStage, number, values}; };
        stage("ColorOp", g::kTssColorOp, Values::kTextureOp);
        stage("ColorArg0", g::kTssColorArg0, Values::kTextureArg);
        stage("ColorArg1", g::kTssColorArg1, Values::kTextureArg);
        stage("ColorArg2", g::kTssColorArg2, Values::kTextureArg);
        stage("AlphaOp", g::kTssAlphaOp, Values::kTextureOp);
        stage("AlphaArg0", g::kTssAlphaArg0, Values::kTextureArg);
        stage("AlphaArg1", g::kTssAlphaArg1, Values::kTextureArg);
        stage("AlphaArg2", g::kTssAlphaArg2, Values::kTextureArg);
        stage("ResultArg", g::kTssResultArg, Values::kTextureArg);
        stage("TexCoordIndex", g::kTssTexCoordIndex, Values::kTexCoordIndex);
        stage("TextureTransformFlags", g::kTssTextureTransformFlags, Values::kTextureTransform);
        stage("Constant", g::kTssConstant, Values::kNumber);

        auto sampler = [&](const char* name, std::uint32_t number, Values values) { n[Lower(name)] = {K::kSampler, number, values}; };
        sampler("AddressU", g::kSsAddressU, Values::kAddress);
        sampler("AddressV", g::kSsAddressV, Values::kAddress);
        sampler("AddressW", g::kSsAddressW, Values::kAddress);
        sampler("BorderColor", g::kSsBorderColor, Values::kNumber);
        sampler("MagFilter", g::kSsMagFilter, Values::kFilter);
        sampler("MinFilter", g::kSsMinFilter, Values::kFilter);
        sampler("MipFilter", g::kSsMipFilter, Values::kFilter);
        sampler("MipMapLodBias", g::kSsMipMapLodBias, Values::kFloat);
        sampler("MaxMipLevel", g::kSsMaxMipLevel, Values::kNumber);
        sampler("MaxAnisotropy", g::kSsMaxAnisotropy, Values::kNumber);

        // For these four, kNumber is only a filler. ResolveEffectState handles their kinds and
        // returns before it looks at the value kind.
        n["texture"] = {K::kTexture, 0, Values::kNumber};
        n["sampler"] = {K::kSamplerBinding, 0, Values::kNumber};
        n["vertexshader"] = {K::kVertexShader, 0, Values::kNumber};
        n["pixelshader"] = {K::kPixelShader, 0, Values::kNumber};
        // A transform is stored as the first number of its run; ResolveEffectState adds the index.
        // As kMatrix it can be set only from a parameter, never from a literal.
        n["worldtransform"] = {K::kTransform, g::kTransformWorld, Values::kMatrix};
        n["viewtransform"] = {K::kTransform, g::kTransformView, Values::kMatrix};
        n["projectiontransform"] = {K::kTransform, g::kTransformProjection, Values::kMatrix};
        n["texturetransform"] = {K::kTransform, g::kTransformTexture0, Values::kMatrix};
        // The light is chosen by the index, as in LightEnable[2], so the number has nothing to say
        // and stays 0.
        n["lightenable"] = {K::kLightEnable, 0, Values::kBool};
        // For lights and materials the number is a member of the structure, not a device state.
        // For a light the index then says which light the member belongs to.
        auto light = [&](const char* name, std::uint32_t member, Values values) { n[Lower(name)] = {K::kLight, member, values}; };
        light("LightType", kLightMemberType, Values::kLightType);
        light("LightDiffuse", kLightMemberDiffuse, Values::kVector);
        light("LightSpecular", kLightMemberSpecular, Values::kVector);
        light("LightAmbient", kLightMemberAmbient, Values::kVector);
        light("LightPosition", kLightMemberPosition, Values::kVector);
        light("LightDirection", kLightMemberDirection, Values::kVector);
        light("LightRange", kLightMemberRange, Values::kFloat);
        light("LightFalloff", kLightMemberFalloff, Values::kFloat);
        light("LightAttenuation0", kLightMemberAttenuation0, Values::kFloat);
        light("LightAttenuation1", kLightMemberAttenuation1, Values::kFloat);
        light("LightAttenuation2", kLightMemberAttenuation2, Values::kFloat);
        light("LightTheta", kLightMemberTheta, Values::kFloat);
        light("LightPhi", kLightMemberPhi, Values::kFloat);
        auto material = [&](const char* name, std::uint32_t member, Values values) { n[Lower(name)] = {K::kMaterial, member, values}; };
        material("MaterialDiffuse", kMaterialMemberDiffuse, Values::kVector);
        material("MaterialAmbient", kMaterialMemberAmbient, Values::kVector);
        material("MaterialSpecular", kMaterialMemberSpecular, Values::kVector);
        material("MaterialEmissive", kMaterialMemberEmissive, Values::kVector);
        material("MaterialPower", kMaterialMemberPower, Values::kFloat);
        // All these spellings resolve to the same entry, so the digit at the end does not reach
        // the caller. The register comes from the index, and kMatrix makes a parameter the only
        // accepted value.
        for (const char* name : {"VertexShaderConstant", "VertexShaderConstantF", "VertexShaderConstant1",
                                 "VertexShaderConstant2", "VertexShaderConstant3", "VertexShaderConstant4"}) {
            n[Lower(name)] = {K::kVertexConstant, 0, Values::kMatrix};
        }
        for (const char* name : {"PixelShaderConstant", "PixelShaderConstantF", "PixelShaderConstant1",
                                 "PixelShaderConstant2", "PixelShaderConstant3", "PixelShaderConstant4"}) {
            n[Lower(name)] = {K::kPixelConstant, 0, Values::kMatrix};
        }
        return n;
    }();
    return names;
}

// The named values of each kind, in lower case.
const std::map<std::string, std::uint32_t>* ValueNames(Values values) {
    using Table = std::map<std::string, std::uint32_t>;
    // The tables are static because the function returns pointers to them. Keys must be in lower
    // case, since Scalar lowers the text before it searches; a key with a capital would never
    // match.
    static const Table zEnable = {{"false", g::kZbFalse}, {"true", g::kZbTrue}, {"usew", g::kZbUseW}};
    static const Table fill = {{"point", g::kFillPoint}, {"wireframe", g::kFillWireframe}, {"solid", g::kFillSolid}};
    static const Table shade = {{"flat", g::kShadeFlat}, {"gouraud", g::kShadeGouraud}, {"phong", g::kShadePhong}};
    static const Table blend = {{"zero", g::kBlendZero}, {"one", g::kBlendOne}, {"srccolor", g::kBlendSrcColor},
                                {"invsrccolor", g::kBlendInvSrcColor}, {"srcalpha", g::kBlendSrcAlpha},
                                {"invsrcalpha", g::kBlendInvSrcAlpha}, {"destalpha", g::kBlendDestAlpha},
                                {"invdestalpha", g::kBlendInvDestAlpha}, {"destcolor", g::kBlendDestColor},
                                {"invdestcolor", g::kBlendInvDestColor}, {"srcalphasat", g::kBlendSrcAlphaSat},
                                {"bothsrcalpha", g::kBlendBothSrcAlpha}, {"bothinvsrcalpha", g::kBlendBothInvSrcAlpha},
                                {"blendfactor", g::kBlendBlendFactor}, {"invblendfactor", g::kBlendInvBlendFactor}};
    static const Table cull = {{"none", g::kCullNone}, {"cw", g::kCullClockwise}, {"ccw", g::kCullCounterClockwise}};
    static const Table compare = {{"never", g::kCmpNever}, {"less", g::kCmpLess}, {"equal", g::kCmpEqual},
                                  {"lessequal", g::kCmpLessEqual}, {"greater", g::kCmpGreater},
                                  {"notequal", g::kCmpNotEqual}, {"greaterequal", g::kCmpGreaterEqual},
                                  {"always", g::kCmpAlways}};
    static const Table blendOp = {{"add", g::kBlendOpAdd}, {"subtract", g::kBlendOpSubtract},
                                  {"revsubtract", g::kBlendOpRevSubtract}, {"min", g::kBlendOpMin}, {"max", g::kBlendOpMax}};
    static const Table stencil = {{"keep", g::kStencilKeep}, {"zero", g::kStencilZero}, {"replace", g::kStencilReplace},
                                  {"incrsat", g::kStencilIncrSat}, {"decrsat", g::kStencilDecrSat},
                                  {"invert", g::kStencilInvert}, {"incr", g::kStencilIncr}, {"decr", g::kStencilDecr}};
    static const Table fog = {{"none", g::kFogNone}, {"exp", g::kFogExp}, {"exp2", g::kFogExp2}, {"linear", g::kFogLinear}};
    static const Table materialSource = {{"material", g::kMcsMaterial}, {"color1", g::kMcsColor1}, {"color2", g::kMcsColor2}};
    // These keys may start with a digit. Number refuses "1weights" because text is left after the
    // 1, so Scalar goes on to this table. 0Weights is 256, which keeps it apart from Disable at 0.
    static const Table vertexBlend = {{"disable", 0}, {"1weights", 1}, {"2weights", 2}, {"3weights", 3}, {"tweening", 255}, {"0weights", 256}};
    // The values are combined with OR, so "Red|Green" gives a mask with both channels.
    static const Table colorWrite = {{"red", g::kColorWriteRed}, {"green", g::kColorWriteGreen},
                                     {"blue", g::kColorWriteBlue}, {"alpha", g::kColorWriteAlpha}};
    static const Table textureOp = {
        {"disable", g::kTopDisable}, {"selectarg1", g::kTopSelectArg1}, {"selectarg2", g::kTopSelectArg2},
        {"modulate", g::kTopModulate}, {"modulate2x", g::kTopModulate2x}, {"modulate4x", g::kTopModulate4x},
        {"add", g::kTopAdd}, {"addsigned", g::kTopAddSigned}, {"addsigned2x", g::kTopAddSigned2x},
        {"subtract", g::kTopSubtract}, {"addsmooth", g::kTopAddSmooth}, {"blenddiffusealpha", g::kTopBlendDiffuseAlpha},
        {"blendtexturealpha", g::kTopBlendTextureAlpha}, {"blendfactoralpha", g::kTopBlendFactorAlpha},
        {"blendtexturealphapm", g::kTopBlendTextureAlphaPm}, {"blendcurrentalpha", g::kTopBlendCurrentAlpha},
        {"premodulate", g::kTopPremodulate}, {"modulatealpha_addcolor", g::kTopModulateAlphaAddColor},
        {"modulatecolor_addalpha", g::kTopModulateColorAddAlpha}, {"modulateinvalpha_addcolor", g::kTopModulateInvAlphaAddColor},
        {"modulateinvcolor_addalpha", g::kTopModulateInvColorAddAlpha}, {"bumpenvmap", g::kTopBumpEnvMap},
        {"bumpenvmapluminance", g::kTopBumpEnvMapLuminance}, {"dotproduct3", g::kTopDotProduct3},
        {"multiplyadd", g::kTopMultiplyAdd}, {"lerp", g::kTopLerp}};
    // Complement and AlphaReplicate are meant to be joined to a source, as in
    // "Texture|Complement", which Scalar merges into one value.
    static const Table textureArg = {{"diffuse", g::kTaDiffuse}, {"current", g::kTaCurrent}, {"texture", g::kTaTexture},
                                     {"tfactor", g::kTaTFactor}, {"specular", g::kTaSpecular}, {"temp", g::kTaTemp},
                                     {"constant", g::kTaConstant}, {"complement", g::kTaComplement},
                                     {"alphareplicate", g::kTaAlphaReplicate}};
    static const Table address = {{"wrap", g::kAddressWrap}, {"mirror", g::kAddressMirror}, {"clamp", g::kAddressClamp},
                                  {"border", g::kAddressBorder}, {"mirroronce", g::kAddressMirrorOnce}};
    static const Table filter = {{"none", g::kTexfNone}, {"point", g::kTexfPoint}, {"linear", g::kTexfLinear},
                                 {"anisotropic", g::kTexfAnisotropic}, {"pyramidalquad", 6}, {"gaussianquad", 7}};
    // A generation mode can be joined with a plain number, as in "CameraSpaceNormal|1", because
    // Scalar also accepts numbers between the bars. A bare "1" never gets this far; it is taken as
    // a number at once.
    static const Table texCoordIndex = {{"passthru", g::kTciPassThru}, {"cameraspacenormal", g::kTciCameraSpaceNormal},
                                        {"cameraspaceposition", g::kTciCameraSpacePosition},
                                        {"cameraspacereflectionvector", g::kTciCameraSpaceReflectionVector},
                                        {"spheremap", g::kTciSphereMap}};
    // Projected is a flag on top of a count, written as "Count3|Projected".
    static const Table textureTransform = {{"disable", g::kTtffDisable}, {"count1", g::kTtffCount1}, {"count2", g::kTtffCount2},
                                           {"count3", g::kTtffCount3}, {"count4", g::kTtffCount4}, {"projected", g::kTtffProjected}};
    static const Table lightType = {{"point", g::kLightPoint}, {"spot", g::kLightSpot}, {"directional", g::kLightDirectional}};
    switch (values) {
        case Values::kZEnable: return &zEnable;
        case Values::kFill: return &fill;
        case Values::kShade: return &shade;
        case Values::kBlend: return &blend;
        case Values::kCull: return &cull;
        case Values::kCompare: return &compare;
        case Values::kBlendOp: return &blendOp;
        case Values::kStencil: return &stencil;
        case Values::kFog: return &fog;
        case Values::kMaterialSource: return &materialSource;
        case Values::kVertexBlend: return &vertexBlend;
        case Values::kColorWrite: return &colorWrite;
        case Values::kTextureOp: return &textureOp;
        case Values::kTextureArg: return &textureArg;
        case Values::kAddress: return &address;
        case Values::kFilter: return &filter;
        case Values::kTexCoordIndex: return &texCoordIndex;
        case Values::kTextureTransform: return &textureTransform;
        case Values::kLightType: return &lightType;
        // Null tells Scalar that the kind has no words, so text that is neither a number nor
        // TRUE/FALSE is refused.
        default: return nullptr;
    }
}

// A number as HLSL writes it: 12, 0x1F, 0.5, 1.5f, -2.
bool Number(const std::string& text, double* value) {
    // The whole text must be a number for this to return true. On failure *value may already have
    // been overwritten, so callers must look at the result first.
    std::string t = Trimmed(text);
    if (t.empty()) return false;
    // Drops the float or half suffix, so "1.5f" is read as "1.5". Text with an x is left alone,
    // since the last F of 0x1F is a digit and dropping it would give 1 in place of 31. A lone "f"
    // is kept and fails below.
    if (t.size() > 1 && (t.back() == 'f' || t.back() == 'F' || t.back() == 'h' || t.back() == 'H') &&
        t.find_first_of("xX") == std::string::npos) {
        t.pop_back();
    }
    char* end = nullptr;
    // Hex goes through strtoul. A double holds every 32-bit integer exactly, so a colour such as
    // 0xFF102030 loses nothing on the way.
    bool hex = t.find("0x") != std::string::npos || t.find("0X") != std::string::npos;
    *value = hex ? static_cast<double>(std::strtoul(t.c_str(), &end, 16)) : std::strtod(t.c_str(), &end);
    // The end pointer must have moved, which refuses text without digits, and must stand at the
    // terminator, which refuses leftovers: "2x" stops at the x and fails.
    return end != nullptr && *end == '\0' && end != t.c_str();
}

// Gives the bit pattern, not the rounded value: 1.0f becomes 0x3F800000. This lets float states
// share the 32-bit value field with integer ones. memcpy is used because reading a float through
// an integer pointer is undefined in C++.
std::uint32_t FloatBits(float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

// A scalar literal of the state's kind: names (joined by |), TRUE/FALSE, numbers.
bool Scalar(const std::string& text, Values values, bool isFloat, std::uint32_t* out) {
    // Tries a number first, then TRUE/FALSE, then the names of the kind. *out is written only on
    // success.
    double number = 0;
    // A float state stores the bits, so 0.5 gives 0x3F000000. Otherwise the fraction is cut off,
    // 2.7 giving 2, and the step through a signed 64-bit integer lets a negative number wrap: -1
    // becomes 0xFFFFFFFF. A direct conversion of a negative double to unsigned would be undefined.
    if (Number(text, &number)) {
        *out = isFloat ? FloatBits(static_cast<float>(number)) : static_cast<std::uint32_t>(static_cast<std::int64_t>(number));
        return true;
    }
    std::string lower = Lower(Trimmed(text));
    // Accepted for every kind that reaches this function, also for a float state, where TRUE
    // becomes the bits of 1.0f. A lone TRUE for ZEnable is settled here as 1, without its table.
    if (lower == "true" || lower == "false") {
        std::uint32_t v = lower == "true" ? 1 : 0;
        *out = isFloat ? FloatBits(static_cast<float>(v)) : v;
        return true;
    }
    const auto* names = ValueNames(values);
    if (names == nullptr) return false;
    // Gathers the parts between bars with OR. Each part must be a known name or a number; one bad
    // part fails the whole value.
    std::uint32_t combined = 0;
    std::size_t from = 0;
    // The bound is inclusive so that an empty last part is still looked at: for "red|" from
    // becomes 4, the length, and the empty part is refused. Empty text is refused in the same way.
    while (from <= lower.size()) {
        std::size_t bar = lower.find('|', from);
        std::string part = Trimmed(lower.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
        auto found = names->find(part);
        double n = 0;
        if (found != names->end()) combined |= found->second;
        else if (Number(part, &n)) combined |= static_cast<std::uint32_t>(n);
        else return false;
        if (bar == std::string::npos) break;
        from = bar + 1;
    }
    *out = combined;
    return true;
}

// float4(1, 0, 0, 1), {1, 0, 0, 1} or a bare number list.
bool VectorLiteral(const std::string& text, std::vector<float>* out) {
    // Writes straight into *out, so after a failure it may hold the numbers read so far.
    std::string t = Trimmed(text);
    // Everything up to the first bracket is skipped unread, so float3(...) and float4(...) are
    // treated alike and the word does not fix the number of components. For "float4(1,0,0,1)" open
    // is 6 and close is 14, leaving the seven characters "1,0,0,1".
    std::size_t open = t.find_first_of("({");
    if (open != std::string::npos) {
        std::size_t close = t.find_last_of(")}");
        if (close == std::string::npos || close < open) return false;
        t = t.substr(open + 1, close - open - 1);
    }
    out->clear();
    std::size_t from = 0;
    // As in Scalar, the inclusive bound makes a trailing comma or an empty pair of brackets yield
    // an empty piece, which Number refuses.
    while (from <= t.size()) {
        std::size_t comma = t.find(',', from);
        double n = 0;
        if (!Number(t.substr(from, comma == std::string::npos ? std::string::npos : comma - from), &n)) return false;
        out->push_back(static_cast<float>(n));
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    // One to four components pass, and the list is not padded: a caller must go by its size. A
    // fifth component is an error, not cut off.
    return !out->empty() && out->size() <= 4;
}

}  // namespace

// Returns the name inside <Name> or (Name), or an empty string when the value is something else.
// Empty is not an error; ResolveEffectState then reads the value as a literal.
std::string ReferencedParameter(const std::string& value) {
    std::string t = Trimmed(value);
    // The shortest reference is two brackets around one character.
    if (t.size() < 3) return "";
    if (!((t.front() == '<' && t.back() == '>') || (t.front() == '(' && t.back() == ')'))) return "";
    std::string name = Trimmed(t.substr(1, t.size() - 2));
    // A name may not start with a digit, so "(1)" is no reference. With the character check below,
    // "(1, 0, 0)" also stays a literal for VectorLiteral, while "( Light )" gives "Light". The
    // casts matter because the ctype functions are undefined for negative char values.
    if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) return "";
    for (char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return "";
    }
    return name;
}

// On failure *error says why and *state must not be used: it is untouched for an unknown name and
// partly filled for later errors. Success with a parameter name means the value is still to be
// fetched from that parameter, whose existence and type are not checked here.
bool ResolveEffectState(const EffectAssignment& a, bool samplerBlock, EffectState* state, std::string* error) {
    const auto& names = StateNames();
    auto found = names.find(Lower(a.state));
    if (found == names.end()) {
        *error = "unknown state " + a.state;
        return false;
    }
    // Resetting the whole state first keeps a reused object from carrying over a shader, vector or
    // parameter of the previous assignment.
    const StateName& name = found->second;
    *state = EffectState();
    state->kind = name.kind;
    state->number = name.number;
    // An assignment without [index] has -1 and means the first slot, so "Texture = <T>" equals
    // "Texture[0] = <T>".
    state->index = a.index < 0 ? 0 : a.index;
    // A sampler_state block may hold only sampler states and its texture; a render state such as
    // ZEnable is refused there though its name is known.
    if (samplerBlock && name.kind != EffectStateKind::kSampler && name.kind != EffectStateKind::kTexture) {
        *error = a.state + " is not a sampler state";
        return false;
    }
    // Indexed by the numeric value of the kind, so the entries must follow the order of
    // EffectStateKind, and a new kind needs one at its place. Each entry is the count of valid
    // indices: 1 allows only index 0, and 0 means no check unless the next step replaces it.
    const int limits[] = {0, g::kStageCount, g::kSamplerCount, g::kSamplerCount, g::kSamplerCount, 1, 1, 0, g::kMaxActiveLights,
                          g::kMaxActiveLights, 1, g::kVertexShaderFloatRegisters, g::kPixelShaderFloatRegisters};
    int limit = limits[static_cast<int>(name.kind)];
    // Transforms share one kind but differ in how many there are, so the limit comes from the
    // number: WorldTransform[255] passes and [256] fails, texture transforms have one per stage,
    // and view and projection take only index 0.
    if (name.kind == EffectStateKind::kTransform) limit = name.number == g::kTransformTexture0 ? g::kStageCount : name.number == g::kTransformWorld ? 256 : 1;
    if (limit > 0 && state->index >= limit) {
        *error = a.state + "[" + std::to_string(a.index) + "] is past the last";
        return false;
    }
    // Must follow the range check, which compares the base number and would otherwise let an index
    // run into other transforms. WorldTransform[3] becomes kTransformWorld + 3; index keeps the 3
    // as well.
    if (name.kind == EffectStateKind::kTransform) state->number += static_cast<std::uint32_t>(state->index);

    // Done once for every kind, before any literal is read. A bracketed word therefore always
    // counts as a parameter: "(Linear)" is the parameter Linear, not the filter.
    state->parameter = ReferencedParameter(a.value);
    if (name.kind == EffectStateKind::kVertexShader || name.kind == EffectStateKind::kPixelShader) {
        std::string value = Trimmed(a.value);
        std::string lower = Lower(value);
        // NULL succeeds with neither parameter nor shader filled in, which is how the caller can
        // tell it from the other two forms.
        if (!state->parameter.empty() || lower == "null") return true;
        // rfind with position 0 can match only at the start, so this is a prefix test. Nothing
        // after the prefix is checked here, and the text is handed on in its original case, as
        // names in shader code are case-sensitive.
        if (lower.rfind("compile", 0) != 0 && lower.rfind("asm", 0) != 0) {
            *error = a.state + " = " + value + ": expected compile, asm, NULL or a shader parameter";
            return false;
        }
        state->shader = value;
        return true;
    }
    if (name.kind == EffectStateKind::kTexture || name.kind == EffectStateKind::kSamplerBinding) {
        if (state->parameter.empty()) {
            std::string lower = Lower(Trimmed(a.value));
            // A texture can be cleared with NULL or 0, leaving the parameter empty. A sampler
            // binding has no such form and needs a parameter.
            if (name.kind == EffectStateKind::kTexture && (lower == "null" || lower == "0")) return true;
            *error = a.state + " takes a parameter, as <name> or (name)";
            return false;
        }
        return true;
    }
    // The value is not known yet, so only floatValue is recorded: it tells whether the state wants
    // the bits of a float or an integer.
    if (!state->parameter.empty()) {
        state->floatValue = name.values == Values::kFloat;
        return true;
    }
    if (name.values == Values::kMatrix) {
        *error = a.state + " takes a parameter, as <name> or (name)";
        return false;
    }
    if (name.values == Values::kVector) {
        if (!VectorLiteral(a.value, &state->vector)) {
            *error = a.state + " = " + a.value + ": expected a vector";
            return false;
        }
        return true;
    }
    // Set before the call because Scalar uses it to choose the encoding, and kept in the state so
    // that value can be read back the right way.
    state->floatValue = name.values == Values::kFloat;
    if (!Scalar(a.value, name.values, state->floatValue, &state->value)) {
        *error = a.state + " = " + a.value + ": unknown value";
        return false;
    }
    return true;
}

}  // namespace quillon::platform::gfxutil
