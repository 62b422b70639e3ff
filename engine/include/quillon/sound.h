// Quillon sound: wave files held in memory as numbered sounds (1 to 22000000), played once or
// looping, with volume, pan and frequency; positional sounds and the listener; recording.
// Without a sound device every command does nothing and every query answers 0.
#pragma once

#include <cstdint>

void LoadSoundFile(const char* fileName, std::int32_t sound);
void LoadPositionalSoundFile(const char* fileName, std::int32_t sound);  // mono files only
void DuplicateSound(std::int32_t newSound, std::int32_t sourceSound);
void FreeSound(std::int32_t sound);
void PlaySoundOnce(std::int32_t sound);
void PlaySoundOnce(std::int32_t sound, std::int32_t bytePosition);
// Loop points are byte positions the looping sound is kept between.
void PlaySoundLooped(std::int32_t sound);
void PlaySoundLooped(std::int32_t sound, std::int32_t loopStart);
void PlaySoundLooped(std::int32_t sound, std::int32_t loopStart, std::int32_t loopEnd);
void PlaySoundLooped(std::int32_t sound, std::int32_t loopStart, std::int32_t loopEnd, std::int32_t startPosition);
void StopSoundPlayback(std::int32_t sound);
void PauseSoundPlayback(std::int32_t sound);
void ResumeSoundPlayback(std::int32_t sound);
void SetSoundPanning(std::int32_t sound, std::int32_t pan);  // -10000 left to 10000 right
void SetSoundFrequency(std::int32_t sound, std::int32_t frequency);  // 100 to 100000 Hz
void SetSoundVolumePercent(std::int32_t sound, std::int32_t volume);  // 0 to 100
void StartSoundRecording(std::int32_t sound);
void StartSoundRecording(std::int32_t sound, std::int32_t milliseconds);
void FinishSoundRecording();
void SaveRecordedSound(const char* fileName, std::int32_t sound);
void PlaceSound(std::int32_t sound, float x, float y, float z);
void PlaceListener(float x, float y, float z);
void TurnListener(float x, float y, float z);  // degrees
void SetSoundDistanceRange(float distance);

std::int32_t SoundExists(std::int32_t sound);
std::int32_t IsSoundPositional(std::int32_t sound);
std::int32_t IsSoundPlaying(std::int32_t sound);
std::int32_t IsSoundLooping(std::int32_t sound);
std::int32_t IsSoundPaused(std::int32_t sound);
std::int32_t GetSoundPanning(std::int32_t sound);
std::int32_t GetSoundFrequency(std::int32_t sound);
std::int32_t GetSoundVolumePercent(std::int32_t sound);
float GetSoundPlaceX(std::int32_t sound);
float GetSoundPlaceY(std::int32_t sound);
float GetSoundPlaceZ(std::int32_t sound);
float GetSoundPositionX(std::int32_t sound);
float GetSoundPositionY(std::int32_t sound);
float GetSoundPositionZ(std::int32_t sound);
float GetListenerPlaceX();
float GetListenerPlaceY();
float GetListenerPlaceZ();
float GetListenerTurnX();
float GetListenerTurnY();
float GetListenerTurnZ();

// Runtime errors:
//   3000  play position above 22000000
//   3001  sound number outside 1 to 22000000
//   3002  the file is missing, unreadable or of a kind not supported (a positional sound must be mono)
//   3003  sound number already in use
//   3004  no sound of that number
//   3005  volume above 100
//   3006  frequency outside 100 to 100000
//   3007  panning outside -10000 to 10000
//   3008  nothing recorded to save
//   3021  the copy could not be made
