// Quillon bitmaps: off-screen drawing surfaces numbered 1 to 22000000, with 0 the screen. While
// a bitmap is current every drawing command (dots, boxes, text, pasted images, sprites) draws
// into it instead of the screen.
#pragma once

#include <cstdint>

// Makes (or remakes) a bitmap, cleared to transparent black, and makes it current.
void MakeBitmap(std::int32_t bitmap, std::int32_t width, std::int32_t height);
// Loads a picture file into a bitmap (0, the screen, when not given) and makes it current.
void LoadBitmap(const char* fileName);
void LoadBitmap(const char* fileName, std::int32_t bitmap);
void DeleteBitmap(std::int32_t bitmap);
void SetCurrentBitmap(std::int32_t bitmap);
// Copies the area both bitmaps cover, from the top-left corner.
void CopyBitmap(std::int32_t from, std::int32_t to);
// Copies a rectangle into a rectangle, stretching it to fit.
void CopyBitmapRect(std::int32_t from, std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                    std::int32_t to, std::int32_t toLeft, std::int32_t toTop, std::int32_t toRight,
                    std::int32_t toBottom);
void MirrorBitmap(std::int32_t bitmap);
void FlipBitmap(std::int32_t bitmap);
void FadeBitmap(std::int32_t bitmap, std::int32_t percent);  // 0 to 100, on 32-bit bitmaps
void BlurBitmap(std::int32_t bitmap, std::int32_t amount);   // 0 to 9, on 32-bit bitmaps
// The device format of bitmaps made from now on; -1 for the screen's.
void SetBitmapFormat(std::int32_t format);

std::int32_t GetCurrentBitmap();
std::int32_t GetBitmapExist(std::int32_t bitmap);
std::int32_t GetBitmapWidth(std::int32_t bitmap);
std::int32_t GetBitmapHeight(std::int32_t bitmap);
std::int32_t GetBitmapDepth(std::int32_t bitmap);  // bits per pixel
std::int32_t GetBitmapMirrored(std::int32_t bitmap);
std::int32_t GetBitmapFlipped(std::int32_t bitmap);
// The same, for the current bitmap.
std::int32_t GetBitmapExist();
std::int32_t GetBitmapWidth();
std::int32_t GetBitmapHeight();
std::int32_t GetBitmapDepth();
std::int32_t GetBitmapMirrored();
std::int32_t GetBitmapFlipped();

// Runtime errors:
//   1001  bitmap number out of range
//   1002  no bitmap of that number
//   1003  the picture file could not be loaded
