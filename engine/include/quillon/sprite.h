// Quillon sprites: numbered pictures (1 to 22000000) that stay on the screen from frame to
// frame, each showing an image at a position; drawn by the frame sync, lowest priority first.
#pragma once

#include <cstdint>

// Creates the sprite at (x, y) showing the image, or moves it there and switches its image.
void SetSprite(std::int32_t sprite, std::int32_t x, std::int32_t y, std::int32_t image);
// Deletes the sprite; once none remains the screen is no longer cleared between frames.
void DeleteSprite(std::int32_t sprite);
// Backdrop mode for all sprites (0 leave the screen, 1 restore the screen as it was before
// the sprites, 2 clear it to the backdrop colour) and this sprite's transparency (1 blends by
// the image's alpha). Creates the sprite without an image if needed.
void SetSpriteMode(std::int32_t sprite, std::int32_t backdropMode, std::int32_t transparent);
// 1 draws sprites with linear filtering, 0 with point sampling.
void SetSpriteFiltering(std::int32_t on);
