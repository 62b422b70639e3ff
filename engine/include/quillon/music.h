// Quillon music: long pieces streamed from files (WAV, OGG, FLAC, MP3) in numbered slots
// (1 to 22000000), played once or looping, paused, with volume and speed.
#pragma once

#include <cstdint>

void LoadMusicFile(const char* fileName, std::int32_t music);
// A track of the audio CD (1 to 22000000) as a music.
void BindCDTrack(std::int32_t track, std::int32_t music);
void FreeMusic(std::int32_t music);
void PlayMusic(std::int32_t music);
void PlayMusicLooped(std::int32_t music);
void StopMusic(std::int32_t music);
void PauseMusic(std::int32_t music);
void ResumeMusic(std::int32_t music);
void SetMusicVolume(std::int32_t music, std::int32_t volume);  // percent
void SetMusicSpeed(std::int32_t music, std::int32_t speed);    // percent of normal
std::int32_t MusicExists(std::int32_t music);
std::int32_t IsMusicPlaying(std::int32_t music);
std::int32_t IsMusicLooping(std::int32_t music);
std::int32_t IsMusicPaused(std::int32_t music);
std::int32_t GetMusicVolumePercent(std::int32_t music);
std::int32_t GetMusicRatePercent(std::int32_t music);
std::int32_t GetCDTrackCount();

// Runtime errors:
//   3501  music number outside 1 to 22000000
//   3502  the file cannot be played
//   3503  music number already in use
//   3504  no music of that number
//   3506  negative speed
//   3508  CD track outside 1 to 22000000
