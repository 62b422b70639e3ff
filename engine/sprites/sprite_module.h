// The sprite module's state, records and routines shared by its files, and its entry points
// for the core and the image module.
#pragma once

#include <cstdint>
#include <vector>

#include "core/bank_list.h"
#include "platform/gfx/gfx.h"
#include "quillon/core.h"

namespace quillon::sprites {

namespace gfx = platform::gfx;

constexpr std::int32_t kLowestSprite = 1;
constexpr std::int32_t kHighestSprite = 22000000;
constexpr std::uint32_t kSpriteVertexFormat = gfx::kFvfXyzRhw | gfx::kFvfDiffuse | (1u << gfx::kFvfTexCountShift);

// A screen-space vertex: ready to draw, no transformation.
struct SpriteVertex {
    float x, y, z, rhw;
    std::uint32_t diffuse;
    float u, v;
};
static_assert(sizeof(SpriteVertex) == 28);

struct SpriteRecord {
    gfx::Device* device = nullptr;
    float x = 0, y = 0;
    std::int32_t alpha = 255;
    std::int32_t red = 255, green = 255, blue = 255;
    std::int32_t hotSpotX = 0, hotSpotY = 0;
    std::int32_t width = 0, height = 0;
    float uScale = 1, vScale = 1;
    float xScale = 1, yScale = 1;
    bool transparent = true;
    std::int32_t sizeWidth = 0, sizeHeight = 0;
    float angle = 0;
    std::int32_t priority = 0;
    gfx::Texture* texture = nullptr;
    std::int32_t image = -1;
    bool visible = true;
    bool flipped = false;
    bool mirrored = false;
    std::int32_t lastHit = 0;
    bool playing = false;
    std::int32_t animated = 0;
    std::int32_t firstFrame = 0, lastFrame = 0;
    std::uint32_t lastStepTime = 0, now = 0;
    std::uint32_t stepDelay = 0;
    std::int32_t frameWidth = 0, frameHeight = 0;
    std::int32_t frameCount = 0, framesAcross = 0, framesDown = 0;
    std::int32_t frame = 0, previousFrame = 0;
    SpriteVertex vertices[4] = {};  // top-left, top-right, bottom-left, bottom-right
};

struct SpriteState {
    core::BankList<SpriteRecord> bank;
    gfx::Device* device = nullptr;
    CoreRecord* core = nullptr;
    std::int32_t* errorCell = nullptr;
    int backdropMode = 0;
    bool firstSprite = true;
    std::int32_t highestPriority = 0;
    bool filtering = false;
    gfx::Surface* backBuffer = nullptr;
    gfx::Surface* savedBackdrop = nullptr;
    float cosTable[360] = {};
    float sinTable[360] = {};
    SpriteRecord* current = nullptr;
    SpriteRecord pasted;
    std::vector<SpriteRecord*> drawList;
};

SpriteState& State();

// Module entry points.
void Constructor(void* displayLibrary, void* imageLibrary);
void Destructor();
void SetErrorHandler(void* cell);
void PassCoreData(void* record);
void RefreshD3D(int mode);

// Frame hooks.
void SaveBackdrop();
void DrawSprites();
void RestoreBackdrop();

// Operations for the image module and other modules.
void PasteImageNow(std::int32_t image, std::int32_t x, std::int32_t y, float uScale, float vScale,
                   std::int32_t transparent);
void RefreshSprites();
// Draws a texture at once, stretched over (x1, y1)-(x2, y2); a negative v-scale draws it
// upside down at full height.
void DrawTextureNow(gfx::Texture* texture, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                    float uScale, float vScale);

// Shared by the module's files.
void SetUpVertices(SpriteRecord& sprite);
void PlaceVertices(SpriteRecord& sprite, float x, float y);
void PlaceTextureCoordinates(SpriteRecord& sprite);
void RenderList(SpriteRecord* const* entries, std::size_t count);
void TakeImage(SpriteRecord& sprite, std::int32_t image);
// The sprite, or null after runtime error 301 (out of range) or 302 (not in use).
SpriteRecord* Checked(std::int32_t number);
// Places the vertices at the stored position, truncated to whole pixels.
void PlaceAtStoredPosition(SpriteRecord& sprite);
// Width and height from the image again (an animated sprite's: one frame's).
void RereadSize(SpriteRecord& sprite);

}  // namespace quillon::sprites
