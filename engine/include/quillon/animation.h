// Quillon video slots 1 to 32. This engine decodes no video: every load fails with error 2002
// and the slots stay empty, so the other commands find no video (error 2004). They exist so
// that games written for engines that play video run unchanged.
#pragma once

#include <cstdint>

void LoadVideoFile(const char* fileName, std::int32_t animation);
void OpenVideoSlot(std::int32_t animation);  // leaves the slot empty, without an error
void FreeVideo(std::int32_t animation);
void PlayVideoOnce(std::int32_t animation);
void PlayVideoOnce(std::int32_t animation, std::int32_t left, std::int32_t top);
void PlayVideoOnce(std::int32_t animation, std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
void PlayVideoLooped(std::int32_t animation);
void PlayVideoLooped(std::int32_t animation, std::int32_t left, std::int32_t top);
void PlayVideoLooped(std::int32_t animation, std::int32_t left, std::int32_t top, std::int32_t right,
                     std::int32_t bottom);
// Plays into an image (1 to 22000000) at the rectangle; the slot is checked first.
void PlayVideoIntoImage(std::int32_t image, std::int32_t animation, std::int32_t left, std::int32_t top,
                        std::int32_t right, std::int32_t bottom);
void PlaceVideo(std::int32_t animation, std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
void StopVideo(std::int32_t animation);
void PauseVideo(std::int32_t animation);
void ResumeVideo(std::int32_t animation);
void SetVideoVolume(std::int32_t animation, std::int32_t percent);
void SetVideoSpeed(std::int32_t animation, std::int32_t percent);
std::int32_t VideoExists(std::int32_t animation);
std::int32_t IsVideoPlaying(std::int32_t animation);
std::int32_t IsVideoPaused(std::int32_t animation);
std::int32_t IsVideoLooping(std::int32_t animation);
std::int32_t GetVideoLeft(std::int32_t animation);
std::int32_t GetVideoTop(std::int32_t animation);
std::int32_t GetVideoWidth(std::int32_t animation);
std::int32_t GetVideoHeight(std::int32_t animation);
std::int32_t GetVideoVolume(std::int32_t animation);
std::int32_t GetVideoSpeed(std::int32_t animation);

// Runtime errors:
//   501  image number outside 1 to 22000000
//   2001  animation number outside 1 to 32
//   2002  the animation could not be loaded
//   2004  no animation in that slot
