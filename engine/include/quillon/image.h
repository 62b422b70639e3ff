// Quillon images: pictures loaded from files into numbered images (1 to 22000000), pasted,
// grabbed from the screen, saved, and read or written texel by texel.
#pragma once

#include <cstdint>

#include "quillon/core.h"

// Texture mode 0 (default) fills a full mip chain with the whole picture; 1 keeps the exact
// size in one level (animation strips); 2 makes a cube texture from a DDS file. A reduction
// divisor of 1 or more divides the picture's size; 16384 makes a 1 x 1 placeholder.
void LoadImage(const char* fileName, std::int32_t image);
void LoadImage(const char* fileName, std::int32_t image, std::int32_t textureMode);
void LoadImage(const char* fileName, std::int32_t image, std::int32_t textureMode, std::int32_t divisor);
// The name's ending chooses the kind: ".dds", ".dib", ".jpg", ".png", else BMP. For DDS,
// compression 0 or 1 is DXT1, 2 to 5 DXT2 to DXT5, 6 or more uncompressed A8R8G8B8.
void SaveImage(const char* fileName, std::int32_t image);
void SaveImage(const char* fileName, std::int32_t image, std::int32_t compression);
void DeleteImage(std::int32_t image);
// Draws the image now, its top-left corner at pixel (x, y); transparent 1 blends by alpha.
void PasteImage(std::int32_t image, std::int32_t x, std::int32_t y);
void PasteImage(std::int32_t image, std::int32_t x, std::int32_t y, std::int32_t transparent);
// Copies a rectangle of the drawing surface into the image. Grab mode 0 (default) keys and
// stretches to a power-of-two texture, 1 keys only, 2 stretches only, 3 copies plainly.
void GrabImage(std::int32_t image, std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
void GrabImage(std::int32_t image, std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
               std::int32_t grabMode);
// The colour that loads and grabs make transparent from then on.
void SetImageColorKey(std::int32_t red, std::int32_t green, std::int32_t blue);

std::int32_t GetImageExist(std::int32_t image);
std::int32_t GetImageWidth(std::int32_t image);   // -1 when absent
std::int32_t GetImageHeight(std::int32_t image);  // -1 when absent
// The file name the image was loaded from (owned by the image), or null when absent.
const char* GetImageFileName(std::int32_t image);

// Texel access between LockImage and UnlockImage, on images of 32 bits per texel.
void LockImage(std::int32_t image);
void UnlockImage(std::int32_t image);
void WriteImagePixel(std::int32_t image, std::int32_t row, std::int32_t column, std::int32_t alpha, std::int32_t red,
                     std::int32_t green, std::int32_t blue);
void ReadImagePixel(std::int32_t image, std::int32_t row, std::int32_t column, std::int32_t* red, std::int32_t* green,
                    std::int32_t* blue);
// Gives every texel that is not fully transparent black this alpha.
void SetImageTranslucency(std::int32_t image, std::int32_t alpha);

void SetImageFiltering(std::int32_t on);
void SetImageMipmapMode(std::int32_t mode);  // 0 none, 1 point, 2 linear
void SetImageMipmapBias(float bias);
void SetImageMemoryMode(std::int32_t mode);  // 0 to 2; recorded only

// A 48 x 48 icon from an icon file, for window icons; null when it cannot be read.
QuillonHandle LoadIconFile(const char* fileName);
void FreeIconFile(QuillonHandle icon);

// Runtime errors:
//   500  the picture could not be taken from the screen or bitmap
//   501  image number outside 1 to 22000000
//   502  no image of that number
//   504  area empty or outside the source
//   506  the picture file could not be loaded
