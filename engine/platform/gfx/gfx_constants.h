// The device's numeric codes with their names: usages, pools, flags, primitive types, vertex
// formats and declarations, render, sampler and texture-stage states and every value they take.
// Games and data files pass these numbers, so they are the platform's own.
#pragma once

#include <cstdint>

namespace quillon::platform::gfx {

// Resource usage and pools.
enum : std::uint32_t {
    kUsageRenderTarget = 0x1,
    kUsageDepthStencil = 0x2,
    kUsageWriteOnly = 0x8,
    kUsageDynamic = 0x200,
    kUsageAutoGenMipmap = 0x400,
};
enum Pool : std::uint32_t { kPoolDefault = 0, kPoolManaged = 1, kPoolSystemMemory = 2, kPoolScratch = 3 };
enum ResourceType : std::uint32_t { kResourceSurface = 1, kResourceTexture = 3, kResourceCubeTexture = 5 };

// Lock flags.
enum : std::uint32_t {
    kLockReadOnly = 0x10,
    kLockNoSysLock = 0x800,
    kLockNoOverwrite = 0x1000,
    kLockDiscard = 0x2000,
};

// Clear flags.
enum : std::uint32_t { kClearTarget = 1, kClearZBuffer = 2, kClearStencil = 4 };

// Behaviour flags of device creation.
enum : std::uint32_t {
    kCreateMultithreaded = 0x4,
    kCreateSoftwareVertexProcessing = 0x20,
    kCreateHardwareVertexProcessing = 0x40,
    kCreateMixedVertexProcessing = 0x80,
};

enum PrimitiveType : std::uint32_t {
    kPointList = 1,
    kLineList = 2,
    kLineStrip = 3,
    kTriangleList = 4,
    kTriangleStrip = 5,
    kTriangleFan = 6,
};

// Flexible vertex format bits.
enum : std::uint32_t {
    kFvfXyz = 0x002,
    kFvfXyzRhw = 0x004,
    kFvfPositionMask = 0x400E,
    kFvfXyzw = 0x4002,
    kFvfNormal = 0x010,
    kFvfPointSize = 0x020,
    kFvfDiffuse = 0x040,
    kFvfSpecular = 0x080,
    kFvfTexCountMask = 0xF00,
    kFvfTexCountShift = 8,
};

// Render state numbers (the ones given names here are those the device acts on).
enum RenderState : std::uint32_t {
    kRsZEnable = 7,
    kRsFillMode = 8,
    kRsShadeMode = 9,
    kRsZWriteEnable = 14,
    kRsAlphaTestEnable = 15,
    kRsLastPixel = 16,
    kRsSrcBlend = 19,
    kRsDestBlend = 20,
    kRsCullMode = 22,
    kRsZFunc = 23,
    kRsAlphaRef = 24,
    kRsAlphaFunc = 25,
    kRsDitherEnable = 26,
    kRsAlphaBlendEnable = 27,
    kRsFogEnable = 28,
    kRsSpecularEnable = 29,
    kRsFogColor = 34,
    kRsFogTableMode = 35,
    kRsFogStart = 36,
    kRsFogEnd = 37,
    kRsFogDensity = 38,
    kRsRangeFogEnable = 48,
    kRsStencilEnable = 52,
    kRsStencilFail = 53,
    kRsStencilZFail = 54,
    kRsStencilPass = 55,
    kRsStencilFunc = 56,
    kRsStencilRef = 57,
    kRsStencilMask = 58,
    kRsStencilWriteMask = 59,
    kRsTextureFactor = 60,
    kRsClipping = 136,
    kRsLighting = 137,
    kRsAmbient = 139,
    kRsFogVertexMode = 140,
    kRsColorVertex = 141,
    kRsLocalViewer = 142,
    kRsNormalizeNormals = 143,
    kRsDiffuseMaterialSource = 145,
    kRsSpecularMaterialSource = 146,
    kRsAmbientMaterialSource = 147,
    kRsEmissiveMaterialSource = 148,
    kRsVertexBlend = 151,
    kRsClipPlaneEnable = 152,
    kRsPointSize = 154,
    kRsPointSizeMin = 155,
    kRsPointSpriteEnable = 156,
    kRsPointScaleEnable = 157,
    kRsPointScaleA = 158,
    kRsPointScaleB = 159,
    kRsPointScaleC = 160,
    kRsMultisampleAntialias = 161,
    kRsMultisampleMask = 162,
    kRsPointSizeMax = 166,
    kRsIndexedVertexBlendEnable = 167,
    kRsColorWriteEnable = 168,
    kRsBlendOp = 171,
    kRsScissorTestEnable = 174,
    kRsSlopeScaleDepthBias = 175,
    kRsTwoSidedStencilMode = 185,
    kRsCcwStencilFail = 186,
    kRsCcwStencilZFail = 187,
    kRsCcwStencilPass = 188,
    kRsCcwStencilFunc = 189,
    kRsBlendFactor = 193,
    kRsDepthBias = 195,
    kRsSeparateAlphaBlendEnable = 206,
    kRsSrcBlendAlpha = 207,
    kRsDestBlendAlpha = 208,
    kRsBlendOpAlpha = 209,
    // The engine's own, past the platform's numbers: 1 clamps depth to the depth range instead
    // of clipping at the near and far planes (shadow volumes reaching past the far plane).
    kRsDepthClamp = 250,
};
constexpr int kRenderStateCount = 256;

enum SamplerState : std::uint32_t {
    kSsAddressU = 1,
    kSsAddressV = 2,
    kSsAddressW = 3,
    kSsBorderColor = 4,
    kSsMagFilter = 5,
    kSsMinFilter = 6,
    kSsMipFilter = 7,
    kSsMipMapLodBias = 8,
    kSsMaxMipLevel = 9,
    kSsMaxAnisotropy = 10,
};
constexpr int kSamplerStateCount = 14;
constexpr int kSamplerCount = 16;

enum TextureStageState : std::uint32_t {
    kTssColorOp = 1,
    kTssColorArg1 = 2,
    kTssColorArg2 = 3,
    kTssAlphaOp = 4,
    kTssAlphaArg1 = 5,
    kTssAlphaArg2 = 6,
    kTssTexCoordIndex = 11,
    kTssTextureTransformFlags = 24,
    kTssColorArg0 = 26,
    kTssAlphaArg0 = 27,
    kTssResultArg = 28,
    kTssConstant = 32,
};
constexpr int kStageStateCount = 33;
constexpr int kStageCount = 8;

// Texture-stage operations.
enum TextureOperation : std::uint32_t {
    kTopDisable = 1,
    kTopSelectArg1 = 2,
    kTopSelectArg2 = 3,
    kTopModulate = 4,
    kTopModulate2x = 5,
    kTopModulate4x = 6,
    kTopAdd = 7,
    kTopAddSigned = 8,
    kTopAddSigned2x = 9,
    kTopSubtract = 10,
    kTopAddSmooth = 11,
    kTopBlendDiffuseAlpha = 12,
    kTopBlendTextureAlpha = 13,
    kTopBlendFactorAlpha = 14,
    kTopBlendTextureAlphaPm = 15,
    kTopBlendCurrentAlpha = 16,
    kTopPremodulate = 17,
    kTopModulateAlphaAddColor = 18,
    kTopModulateColorAddAlpha = 19,
    kTopModulateInvAlphaAddColor = 20,
    kTopModulateInvColorAddAlpha = 21,
    kTopBumpEnvMap = 22,
    kTopBumpEnvMapLuminance = 23,
    kTopDotProduct3 = 24,
    kTopMultiplyAdd = 25,
    kTopLerp = 26,
};
// Texture-stage arguments: a source in the low bits, modifiers above.
enum TextureArgument : std::uint32_t {
    kTaDiffuse = 0,
    kTaCurrent = 1,
    kTaTexture = 2,
    kTaTFactor = 3,
    kTaSpecular = 4,
    kTaTemp = 5,
    kTaConstant = 6,
    kTaSelectMask = 0x0F,
    kTaComplement = 0x10,
    kTaAlphaReplicate = 0x20,
};

// The texture-coordinate index state: the vertex's coordinate set in the low bits, or a
// generation mode in the high ones.
enum : std::uint32_t {
    kTciPassThru = 0x00000,
    kTciCameraSpaceNormal = 0x10000,
    kTciCameraSpacePosition = 0x20000,
    kTciCameraSpaceReflectionVector = 0x30000,
    kTciSphereMap = 0x40000,
    kTciModeMask = 0xFFFF0000u,
    kTciIndexMask = 0x0000FFFFu,
};
// The texture transform flags state.
enum : std::uint32_t {
    kTtffDisable = 0,
    kTtffCount1 = 1,
    kTtffCount2 = 2,
    kTtffCount3 = 3,
    kTtffCount4 = 4,
    kTtffCountMask = 0xFF,
    kTtffProjected = 256,
};

// Values of render states.
enum : std::uint32_t { kZbFalse = 0, kZbTrue = 1, kZbUseW = 2 };
enum FillMode : std::uint32_t { kFillPoint = 1, kFillWireframe = 2, kFillSolid = 3 };
enum ShadeMode : std::uint32_t { kShadeFlat = 1, kShadeGouraud = 2, kShadePhong = 3 };
enum CullMode : std::uint32_t { kCullNone = 1, kCullClockwise = 2, kCullCounterClockwise = 3 };
enum Blend : std::uint32_t {
    kBlendZero = 1,
    kBlendOne = 2,
    kBlendSrcColor = 3,
    kBlendInvSrcColor = 4,
    kBlendSrcAlpha = 5,
    kBlendInvSrcAlpha = 6,
    kBlendDestAlpha = 7,
    kBlendInvDestAlpha = 8,
    kBlendDestColor = 9,
    kBlendInvDestColor = 10,
    kBlendSrcAlphaSat = 11,
    kBlendBothSrcAlpha = 12,
    kBlendBothInvSrcAlpha = 13,
    kBlendBlendFactor = 14,
    kBlendInvBlendFactor = 15,
};
enum BlendOperation : std::uint32_t {
    kBlendOpAdd = 1,
    kBlendOpSubtract = 2,
    kBlendOpRevSubtract = 3,
    kBlendOpMin = 4,
    kBlendOpMax = 5,
};
enum CompareFunction : std::uint32_t {
    kCmpNever = 1,
    kCmpLess = 2,
    kCmpEqual = 3,
    kCmpLessEqual = 4,
    kCmpGreater = 5,
    kCmpNotEqual = 6,
    kCmpGreaterEqual = 7,
    kCmpAlways = 8,
};
enum StencilOperation : std::uint32_t {
    kStencilKeep = 1,
    kStencilZero = 2,
    kStencilReplace = 3,
    kStencilIncrSat = 4,
    kStencilDecrSat = 5,
    kStencilInvert = 6,
    kStencilIncr = 7,
    kStencilDecr = 8,
};
enum FogMode : std::uint32_t { kFogNone = 0, kFogExp = 1, kFogExp2 = 2, kFogLinear = 3 };
enum MaterialSource : std::uint32_t { kMcsMaterial = 0, kMcsColor1 = 1, kMcsColor2 = 2 };
// The colour write mask's bits.
enum : std::uint32_t { kColorWriteRed = 1, kColorWriteGreen = 2, kColorWriteBlue = 4, kColorWriteAlpha = 8 };

// Values of sampler states.
enum TextureAddress : std::uint32_t {
    kAddressWrap = 1,
    kAddressMirror = 2,
    kAddressClamp = 3,
    kAddressBorder = 4,
    kAddressMirrorOnce = 5,
};
enum TextureFilter : std::uint32_t { kTexfNone = 0, kTexfPoint = 1, kTexfLinear = 2, kTexfAnisotropic = 3 };

// Vertex declarations: element types and usages.
enum DeclarationType : std::uint8_t {
    kDeclFloat1 = 0,
    kDeclFloat2 = 1,
    kDeclFloat3 = 2,
    kDeclFloat4 = 3,
    kDeclColor = 4,
    kDeclUbyte4 = 5,
    kDeclShort2 = 6,
    kDeclShort4 = 7,
    kDeclUbyte4N = 8,
    kDeclShort2N = 9,
    kDeclShort4N = 10,
    kDeclUshort2N = 11,
    kDeclUshort4N = 12,
    kDeclFloat16x2 = 15,
    kDeclFloat16x4 = 16,
    kDeclUnused = 17,
};
enum DeclarationUsage : std::uint8_t {
    kUsagePosition = 0,
    kUsageBlendWeight = 1,
    kUsageBlendIndices = 2,
    kUsageNormal = 3,
    kUsagePointSize = 4,
    kUsageTexCoord = 5,
    kUsageTangent = 6,
    kUsageBinormal = 7,
    kUsageTessFactor = 8,
    kUsagePositionT = 9,
    kUsageColor = 10,
    kUsageFog = 11,
    kUsageDepth = 12,
    kUsageSample = 13,
};

// Transform slots.
enum TransformSlot : std::uint32_t {
    kTransformView = 2,
    kTransformProjection = 3,
    kTransformTexture0 = 16,  // to kTransformTexture0 + 7
    kTransformWorld = 256,    // world matrices 0 to 255 follow
};

// Light types.
enum LightType : std::uint32_t { kLightPoint = 1, kLightSpot = 2, kLightDirectional = 3 };
constexpr int kMaxActiveLights = 8;

// Shader constant registers.
constexpr int kVertexShaderFloatRegisters = 256;
constexpr int kPixelShaderFloatRegisters = 32;
constexpr int kShaderIntegerRegisters = 16;
constexpr int kShaderBooleanRegisters = 16;
constexpr int kMaxClipPlanes = 6;

// The shader versions the assembler takes, as the caps report them (vs_2_0 and ps_2_0), and
// the range ps_1_x arithmetic keeps to.
constexpr std::uint32_t kVertexShaderVersion20 = 0xFFFE0200u;
constexpr std::uint32_t kPixelShaderVersion20 = 0xFFFF0200u;
constexpr float kPixelShader1xMaxValue = 8.0f;

}  // namespace quillon::platform::gfx
