// Quillon lights: numbered lights (0 to 22000000; light 0, a white directional light, always
// exists), the ambient light, fog, specular highlights and normal renormalisation. Positions
// and directions are in world space; angles in degrees.
#pragma once

#include <cstdint>

void MakeLight(std::int32_t light);
void DeleteLight(std::int32_t light);
void SetPointLight(std::int32_t light, float x, float y, float z);
void SetSpotLight(std::int32_t light, float innerAngle, float outerAngle);
void SetDirectionalLight(std::int32_t light, float dx, float dy, float dz);
void SetLightRange(std::int32_t light, float range);
void PositionLight(std::int32_t light, float x, float y, float z);
void RotateLight(std::int32_t light, float ax, float ay, float az);
void PointLight(std::int32_t light, float x, float y, float z);
void ColorLight(std::int32_t light, std::uint32_t colour);  // 0xRRGGBB
void ColorLight(std::int32_t light, std::int32_t red, std::int32_t green, std::int32_t blue);
// Stored in the light; they reach the scene when the light is next set (UpdateLight or any
// command above).
void SetLightSpecular(std::int32_t light, float a, float r, float g, float b);
void SetLightAmbient(std::int32_t light, float a, float r, float g, float b);
void SetLightFalloff(std::int32_t light, float value);
void SetLightAttenuation0(std::int32_t light, float value);
void SetLightAttenuation1(std::int32_t light, float value);
void SetLightAttenuation2(std::int32_t light, float value);
void UpdateLight(std::int32_t light);
void HideLight(std::int32_t light);
void ShowLight(std::int32_t light);
// Through three-component vectors of the vector commands.
void PositionLightToVector(std::int32_t light, std::int32_t vector);
void RotateLightToVector(std::int32_t light, std::int32_t vector);
void SetVectorToLightPosition(std::int32_t vector, std::int32_t light);
void SetVectorToLightDirection(std::int32_t vector, std::int32_t light);

void SetAmbientLight(std::int32_t percentage);
void ColorAmbientLight(std::uint32_t colour);  // 0xRRGGBB
void FogOn();
void FogOff();
void FogColor(std::int32_t red, std::int32_t green, std::int32_t blue);
void FogDistance(float end);
void FogDistance(float start, float end);
void SetSpecularOn();
void SetSpecularOff();
void SetNormalizationOn();
void SetNormalizationOff();

std::int32_t GetLightExist(std::int32_t light);
std::int32_t GetLightType(std::int32_t light);  // 1 directional, 2 point, 3 spot; -1 when missing
float GetLightX(std::int32_t light);
float GetLightY(std::int32_t light);
float GetLightZ(std::int32_t light);
float GetLightDirectionX(std::int32_t light);
float GetLightDirectionY(std::int32_t light);
float GetLightDirectionZ(std::int32_t light);
std::int32_t GetLightVisible(std::int32_t light);
float GetLightRange(std::int32_t light);

// Runtime errors:
//   7301  light number out of range
//   7302  light number already in use
//   7303  no light of that number
//   7305  light 0 made or deleted
//   7801  no vector of that number
