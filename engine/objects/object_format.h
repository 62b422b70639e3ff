// The object file format: a nested sequence of tagged blocks (a DWORD code, a DWORD payload
// length, the payload), lists closed by a terminator (code 0, length 0).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "object_records.h"

namespace quillon::objects {

// Block codes.
enum BlockCode : std::uint32_t {
    kBlockEnd = 0,
    kBlockRootFrame = 1,
    kBlockAnimationSet = 2,
    kFrameName = 101, kFrameRestMatrix = 102, kFrameMesh = 103, kFrameChild = 104, kFrameSibling = 105,
    kFrameOffsetPosition = 106, kFrameOffsetRotation = 107, kFrameOffsetScale = 108,
    kMeshFvf = 111, kMeshStride = 112, kMeshVertexCount = 113, kMeshIndexCount = 114, kMeshVertices = 115,
    kMeshIndices = 116, kMeshPrimitiveType = 117, kMeshDrawVertexCount = 118, kMeshDrawPrimitiveCount = 119,
    kMeshDeclaration = 120, kMeshBoneCount = 121, kMeshBones = 122, kMeshUseSubsets = 123, kMeshSubsetCount = 124,
    kMeshUseMaterial = 125, kMeshMaterial = 126, kMeshTextureCount = 127, kMeshTextures = 128,
    kMeshWireframe = 129, kMeshLighting = 130, kMeshCull = 131, kMeshFog = 132, kMeshAmbient = 133,
    kMeshTransparency = 134, kMeshGhost = 135, kMeshGhostMode = 136, kMeshKeepTransform = 137,
    kMeshKeyframes = 138, kMeshSubsets = 139, kMeshVisible = 140,
    kTextureName = 141, kTextureStage = 142, kTextureExtra2 = 153,
    kMeshEffectFile = 154, kMeshReserved = 155, kMeshDepthBiasFlag = 156, kMeshSlopeScaleBias = 157,
    kMeshDepthBias = 158, kMeshDepthTest = 159, kMeshDepthWrite = 160,
    kSubsetName = 161, kSubsetMaterial = 162, kSubsetStartIndex = 163, kSubsetValue = 164, kSubsetPrimitiveCount = 165,
    kMeshAlphaReference = 166,
    kSetName = 201, kSetLength = 202, kSetTracks = 203,
    kTrackName = 211, kTrackPositionKeyCount = 212, kTrackPositionKeys = 213, kTrackRotationKeyCount = 214,
    kTrackRotationKeys = 215, kTrackScaleKeyCount = 216, kTrackScaleKeys = 217, kTrackMatrixKeyCount = 218,
    kTrackMatrixKeys = 219, kTrackNext = 220,
    kBoneName = 301, kBoneInfluenceCount = 302, kBoneVertexIndices = 303, kBoneWeights = 304, kBoneOffsetMatrix = 305,
    kTrackBakedAbsent = 400, kTrackBakedIndices = 401, kTrackBakedIndexCount = 402, kTrackBakedRowCount = 403,
    kTrackBakedColumns = 404, kTrackBakedRows = 405,
    kBlockCustomData = 406,
};

constexpr std::uint32_t kFileVersion = 1062;

// The object as the format's bytes, in two passes (the size, then exactly that many bytes).
// False when a container would be longer than a DWORD can say. Meshes holding a rest copy of
// their vertices get it back first.
bool SerialiseObject(Object& object, std::vector<std::uint8_t>* bytes);

// A new object from the format's bytes, or null when they are not a well-formed object (every
// block inside its container and the data, every payload inside its block, every draw inside
// its mesh's data). Nothing is kept from a failed parse.
std::unique_ptr<Object> ParseObject(const std::uint8_t* data, std::size_t size);

}  // namespace quillon::objects
