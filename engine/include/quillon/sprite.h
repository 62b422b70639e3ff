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

// Size and shape. Placement follows the hot spot, which is the point the position names.
void SetSpriteSize(std::int32_t sprite, std::int32_t width, std::int32_t height);  // in pixels
void SetSpriteScale(std::int32_t sprite, float percent);                           // 0 to 250000
void SetSpriteScale(std::int32_t sprite, std::int32_t percent);
void SetSpriteStretch(std::int32_t sprite, std::int32_t xPercent, std::int32_t yPercent);
void SetSpriteOffset(std::int32_t sprite, std::int32_t x, std::int32_t y);  // the hot spot
void MirrorSprite(std::int32_t sprite);
void FlipSprite(std::int32_t sprite);
void SetSpriteAngle(std::int32_t sprite, float angle);   // degrees, clockwise about the hot spot
void MoveSprite(std::int32_t sprite, float distance);    // along the angle: 0 up, 90 right
void HideSprite(std::int32_t sprite);
void ShowSprite(std::int32_t sprite);
void HideAllSprites();
void ShowAllSprites();
void SetSpriteImage(std::int32_t sprite, std::int32_t image);
void SetSpriteAlpha(std::int32_t sprite, std::int32_t alpha);  // 0 to 255
void SetSpriteDiffuse(std::int32_t sprite, std::int32_t red, std::int32_t green, std::int32_t blue);
// One corner's texture coordinates (0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right).
void SetSpriteTextureCoord(std::int32_t sprite, std::int32_t vertex, float u, float v);
void SetSpritePriority(std::int32_t sprite, std::int32_t priority);  // lowest drawn first
void CloneSprite(std::int32_t sprite, std::int32_t newSprite);
// Draws the sprite once, now, at (x, y); the sprite itself stays where it is.
void PasteSprite(std::int32_t sprite, std::int32_t x, std::int32_t y);

// Animated sprites: a picture file cut into frames (across x down), loaded into the image.
void CreateAnimatedSprite(std::int32_t sprite, const char* fileName, std::int32_t framesAcross,
                          std::int32_t framesDown, std::int32_t image);
void SetSpriteFrame(std::int32_t sprite, std::int32_t frame);  // 1-based
// Called every loop: steps from first to last frame (1-based), one frame each time more than
// delay milliseconds have passed, and wraps around. The first call only starts it.
void PlaySprite(std::int32_t sprite, std::int32_t firstFrame, std::int32_t lastFrame, std::int32_t delay);

std::int32_t GetSpriteExist(std::int32_t sprite);
std::int32_t GetSpriteX(std::int32_t sprite);
std::int32_t GetSpriteY(std::int32_t sprite);
std::int32_t GetSpriteImage(std::int32_t sprite);
std::int32_t GetSpriteWidth(std::int32_t sprite);
std::int32_t GetSpriteHeight(std::int32_t sprite);
std::int32_t GetSpriteScaleX(std::int32_t sprite);
std::int32_t GetSpriteScaleY(std::int32_t sprite);
std::int32_t GetSpriteMirrored(std::int32_t sprite);
std::int32_t GetSpriteFlipped(std::int32_t sprite);
std::int32_t GetSpriteOffsetX(std::int32_t sprite);
std::int32_t GetSpriteOffsetY(std::int32_t sprite);
float GetSpriteAngle(std::int32_t sprite);
std::int32_t GetSpriteAlpha(std::int32_t sprite);
std::int32_t GetSpriteRed(std::int32_t sprite);
std::int32_t GetSpriteGreen(std::int32_t sprite);
std::int32_t GetSpriteBlue(std::int32_t sprite);
std::int32_t GetSpriteFrame(std::int32_t sprite);
std::int32_t GetSpriteVisible(std::int32_t sprite);
// Bounding boxes touching or overlapping. Target 0: the first other sprite in contact.
std::int32_t GetSpriteCollision(std::int32_t sprite, std::int32_t target);
// As GetSpriteCollision, but only on the first call of each contact.
std::int32_t GetSpriteHit(std::int32_t sprite, std::int32_t target);

// Runtime errors:
//   300  the sprite could not be made
//   301  sprite number outside 1 to 22000000
//   302  no sprite of that number
//   303  backdrop mode above 2
//   304  transparency flag above 1
//   311  scale or stretch outside 0 to 250000
//   312  negative size
//   314  alpha above 255
//   315  tint above 255
//   316  play delay above 22000000
//   317  corner number above 3
//   318  frames across outside 1 to 22000000
//   319  frames down outside 1 to 22000000
//   320  image number above 22000000
//   321  sprite number already in use
//   501  image or frame number outside 1 to 22000000
