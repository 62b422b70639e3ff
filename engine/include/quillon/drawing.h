// Quillon 2D drawing: pixels, lines, boxes, circles and copies drawn at once onto the current
// drawing surface (the screen, or the current bitmap). Colours are 0xAARRGGBB.
#pragma once

#include <cstdint>

// Clears the drawing surface to the colour and puts the text cursor back at (0, 0).
void ClearScreen(std::uint32_t colour);
// The colours of drawing and text: ink for what is drawn, paper behind opaque text.
void SetInk(std::uint32_t ink, std::uint32_t paper);
void DrawDot(std::int32_t x, std::int32_t y);
void DrawDot(std::int32_t x, std::int32_t y, std::uint32_t colour);
std::uint32_t GetPoint(std::int32_t x, std::int32_t y);  // 0 outside the surface
void DrawLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);
// Fills left <= x < right, top <= y < bottom with the ink.
void DrawBox(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
void DrawGradientBox(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                     std::uint32_t bottomLeft, std::uint32_t topLeft, std::uint32_t bottomRight, std::uint32_t topRight);
void DrawCircle(std::int32_t x, std::int32_t y, std::int32_t radius);
void DrawEllipse(std::int32_t x, std::int32_t y, std::int32_t xRadius, std::int32_t yRadius);
// Copies width x height pixels from (sourceX, sourceY) to (x, y); the two may overlap.
void CopyArea(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, std::int32_t sourceX,
              std::int32_t sourceY);
std::uint32_t MakeColor(std::int32_t red, std::int32_t green, std::int32_t blue);
std::int32_t GetColorRed(std::uint32_t colour);
std::int32_t GetColorGreen(std::uint32_t colour);
std::int32_t GetColorBlue(std::uint32_t colour);

// Direct access to the drawing surface's memory: draw many dots between these two.
void LockPixels();
void UnlockPixels();
std::intptr_t GetPixelsPointer();  // 0 while unlocked
std::int32_t GetPixelsPitch();
std::int32_t GetPixelDepth();  // bytes per pixel

// Runtime errors: none.
