// The image module's state, its entry points for the core and the operations other modules
// use on the image bank.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/bank_list.h"
#include "platform/gfx/gfx.h"
#include "quillon/core.h"

namespace quillon::images {

namespace gfx = platform::gfx;

constexpr std::int32_t kLowestImage = 1;
constexpr std::int32_t kHighestImage = 22000000;

struct ImageRecord {
    gfx::Texture* texture = nullptr;  // owned; a cube texture for texture mode 2
    gfx::Texture* renderFaceTexture = nullptr;
    std::int32_t renderFaceIndex = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bitsPerPixel = 0;
    bool locked = false;
    float uScale = 0;
    float vScale = 0;
    std::int32_t lockedPitch = 0;
    void* lockedBits = nullptr;
    std::string fileName;
};

// Drawing an image at once (image, x, y, u-scale, v-scale, transparent) and re-reading the
// sprites' images: both provided by the sprite module once it exists.
using PasteHook = void (*)(std::int32_t image, std::int32_t x, std::int32_t y, float uScale, float vScale,
                           std::int32_t transparent);
using RefreshHook = void (*)();
using ClearTextureRefCallOut = void (*)(gfx::Texture* texture);

struct ImageState {
    core::BankList<ImageRecord> bank;
    gfx::Device* device = nullptr;
    gfx::Interface* d3d = nullptr;
    CoreRecord* core = nullptr;
    std::int32_t* errorCell = nullptr;
    std::uint32_t textureFormat = gfx::kA8R8G8B8;
    std::uint32_t colourKey = 0xFF000000u;
    std::int32_t loadedWidth = 0, loadedHeight = 0;
    PasteHook paste = nullptr;
    RefreshHook refreshSprites = nullptr;
    ClearTextureRefCallOut clearTextureRef = nullptr;
    int memoryMode = 0;
    // Images loaded from files by lower-cased file name, in the order they were loaded, so
    // that finding a loaded file does not walk the bank.
    std::unordered_map<std::string, std::vector<std::int32_t>> byName;
    // Where the search for a free number below zero starts: every number from -1 down to just
    // above it is taken.
    std::int32_t freeBelowZero = -1;
};

ImageState& State();

// Module entry points.
void Constructor(void* displayLibrary);
void Destructor();
void SetErrorHandler(void* cell);
void PassCoreData(void* record);
void RefreshD3D(int mode);
// Links the sprite module's paste operation and sprite refresh; kept across device resets.
void LinkSpriteModule(PasteHook paste, RefreshHook refreshSprites);

// Links the object module built into the engine, which hears of every deleted image's texture.
void LinkObjectModule(ClearTextureRefCallOut clearTextureRef);

// The decorated export name the 3D object module's texture call-out is found under.
extern const char* const kClearTextureRefExport;

// Operations for other modules (no range checks).
gfx::Texture* GetImageTexture(std::int32_t image);
float GetImageUScale(std::int32_t image);
float GetImageVScale(std::int32_t image);
std::int32_t ImageExists(std::int32_t image);
std::int32_t ImageWidth(std::int32_t image);
std::int32_t ImageHeight(std::int32_t image);
gfx::Texture* MakeImage(std::int32_t image, std::int32_t width, std::int32_t height);
gfx::Texture* MakeImageWithUsage(std::int32_t image, std::int32_t width, std::int32_t height, std::uint32_t usage);
gfx::Texture* MakeRenderTargetImage(std::int32_t image, std::int32_t width, std::int32_t height, std::uint32_t format);
// Makes an image in the format given: managed without usage, else in the default pool.
gfx::Texture* MakeImageInFormat(std::int32_t image, std::int32_t width, std::int32_t height, std::uint32_t usage,
                                std::uint32_t format);
std::int32_t LoadImageByName(const char* fileName, std::int32_t divisor = 0, std::int32_t textureMode = 0);
// The file an image was loaded from or saved to, empty when none.
std::string ImageFileName(std::int32_t image);
void StretchImage(std::int32_t image, std::int32_t width, std::int32_t height);
void SetImageRenderFace(std::int32_t image, gfx::Texture* texture, std::int32_t face);
void GetImageRenderFace(std::int32_t image, gfx::Texture** texture, std::int32_t* face);
// Copies the top level's texels, rows packed, to where place(context, size) says, with the
// picture's size and depth. False when the image has no texture (size untouched), when its
// texels cannot be read (size 1) or when place answers null (size 0).
using PlaceData = std::uint8_t* (*)(void* context, std::uint32_t size);
bool ReadImageData(std::int32_t image, std::int32_t* width, std::int32_t* height, std::int32_t* bitsPerPixel,
                   std::uint32_t* size, PlaceData place, void* context);
// Mode 1 fills the outs with the top level's texels in a new buffer; any other mode frees
// *buffer (allocated by an earlier call).
void GetImageData(std::int32_t image, std::int32_t* width, std::int32_t* height, std::int32_t* bitsPerPixel,
                  std::uint8_t** buffer, std::uint32_t* size, std::int32_t mode);
void SetImageData(std::int32_t image, std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel,
                  const std::uint8_t* texels);
// Loads a picture into the number (no range check); false when no texture resulted.
bool LoadImageInto(const char* fileName, std::int32_t image, std::int32_t textureMode, std::int32_t divisor);
// Deletes an image as DeleteImage does, after its checks.
void DeleteImageRecord(std::int32_t image);
// Releases and removes an image without the call-out (a number about to be re-created).
void DiscardImage(std::int32_t image);
// The highest free number below zero, 0 when there is none; NoteImageRemoved keeps its search
// short.
std::int32_t FreeNumberBelowZero();
void NoteImageRemoved(std::int32_t image);
// The name index: a loaded file's image recorded, an image's entry dropped.
void IndexImageName(std::int32_t image, const std::string& fileName);
void UnindexImageName(std::int32_t image);
// The first loaded image of the file name (compared without letter case), 0 when none.
std::int32_t FindImageByName(const std::string& fileName);
void SetColorKey(std::int32_t red, std::int32_t green, std::int32_t blue);

// Helpers shared by the module's files.
bool InRange(std::int32_t image);
void RunSpriteRefresh();
void Report(const char* message);
void ComputeScales(ImageRecord& record);

}  // namespace quillon::images
