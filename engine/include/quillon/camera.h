// Quillon cameras: numbered cameras (0 to 22000000; camera 0 always exists) drawn in ascending
// order every frame, each into its rectangle of the screen or into an image. Every command
// that takes a camera number also comes without it and then acts on the current camera.
// Angles are in degrees.
#pragma once

#include <cstdint>

void MakeCamera(std::int32_t camera);
void DeleteCamera(std::int32_t camera);
void SetCurrentCamera(std::int32_t camera);

void PositionCamera(float x, float y, float z);
void PositionCamera(std::int32_t camera, float x, float y, float z);
void RotateCamera(float ax, float ay, float az);
void RotateCamera(std::int32_t camera, float ax, float ay, float az);
void RotateCameraX(float angle);
void RotateCameraX(std::int32_t camera, float angle);
void RotateCameraY(float angle);
void RotateCameraY(std::int32_t camera, float angle);
void RotateCameraZ(float angle);
void RotateCameraZ(std::int32_t camera, float angle);
void PointCamera(float x, float y, float z);
void PointCamera(std::int32_t camera, float x, float y, float z);
void MoveCamera(float distance);
void MoveCamera(std::int32_t camera, float distance);
void MoveCameraUp(float distance);
void MoveCameraUp(std::int32_t camera, float distance);
void MoveCameraDown(float distance);
void MoveCameraDown(std::int32_t camera, float distance);
void MoveCameraLeft(float distance);
void MoveCameraLeft(std::int32_t camera, float distance);
void MoveCameraRight(float distance);
void MoveCameraRight(std::int32_t camera, float distance);
void TurnCameraLeft(float angle);
void TurnCameraLeft(std::int32_t camera, float angle);
void TurnCameraRight(float angle);
void TurnCameraRight(std::int32_t camera, float angle);
void PitchCameraUp(float angle);
void PitchCameraUp(std::int32_t camera, float angle);
void PitchCameraDown(float angle);
void PitchCameraDown(std::int32_t camera, float angle);
void RollCameraLeft(float angle);
void RollCameraLeft(std::int32_t camera, float angle);
void RollCameraRight(float angle);
void RollCameraRight(std::int32_t camera, float angle);
void SetCameraRotationXYZ();
void SetCameraRotationXYZ(std::int32_t camera);
void SetCameraRotationZYX();
void SetCameraRotationZYX(std::int32_t camera);

void SetCameraRange(float nearRange, float farRange);
void SetCameraRange(std::int32_t camera, float nearRange, float farRange);
void SetCameraFieldOfView(float angle);
void SetCameraFieldOfView(std::int32_t camera, float angle);
void SetCameraView(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
void SetCameraView(std::int32_t camera, std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
void ClearCameraView();
void ClearCameraView(std::int32_t camera);
// Draws the camera into image `image` of the given size: type 0 in the back buffer's format,
// 1 also copied each frame into a lockable image (opaque black keyed out), 2 in 32-bit ARGB.
void SetCameraToImage(std::int32_t camera, std::int32_t image, std::int32_t width, std::int32_t height,
                      std::int32_t type = 0);
void BackdropOn();
void BackdropOn(std::int32_t camera);
void BackdropOff();
void BackdropOff(std::int32_t camera);
void ColorBackdrop(std::uint32_t colour);
void ColorBackdrop(std::int32_t camera, std::uint32_t colour);
void AutoCamOn();
void AutoCamOff();
// Mode 0 off, 1 a clip plane through (x, y, z) with normal (nx, ny, nz), 2 the same and the
// view reflected in it (a mirror).
void SetCameraClip(std::int32_t mode, float x, float y, float z, float nx, float ny, float nz);
void SetCameraClip(std::int32_t camera, std::int32_t mode, float x, float y, float z, float nx, float ny, float nz);
void SetCameraToFollow(float x, float y, float z, float angle, float distance, float height, float smooth);
void SetCameraToFollow(std::int32_t camera, float x, float y, float z, float angle, float distance, float height,
                       float smooth);
void ControlCameraWithArrowKeys(float moveSpeed, float turnSpeed);
void ControlCameraWithArrowKeys(std::int32_t camera, float moveSpeed, float turnSpeed);
// The orientation of a 3D object (through the object module's link).
void SetCameraToObjectOrientation(std::int32_t object);
void SetCameraToObjectOrientation(std::int32_t camera, std::int32_t object);
void PositionCameraToVector(std::int32_t vector);
void PositionCameraToVector(std::int32_t camera, std::int32_t vector);
void RotateCameraToVector(std::int32_t vector);
void RotateCameraToVector(std::int32_t camera, std::int32_t vector);
void SetVectorToCameraPosition(std::int32_t vector);
void SetVectorToCameraPosition(std::int32_t vector, std::int32_t camera);
void SetVectorToCameraRotation(std::int32_t vector);
void SetVectorToCameraRotation(std::int32_t vector, std::int32_t camera);

float GetCameraX();
float GetCameraX(std::int32_t camera);
float GetCameraY();
float GetCameraY(std::int32_t camera);
float GetCameraZ();
float GetCameraZ(std::int32_t camera);
float GetCameraAngleX();
float GetCameraAngleX(std::int32_t camera);
float GetCameraAngleY();
float GetCameraAngleY(std::int32_t camera);
float GetCameraAngleZ();
float GetCameraAngleZ(std::int32_t camera);
float GetCameraLookX();
float GetCameraLookX(std::int32_t camera);
float GetCameraLookY();
float GetCameraLookY(std::int32_t camera);
float GetCameraLookZ();
float GetCameraLookZ(std::int32_t camera);

// Runtime errors:
//   500  the picture the camera draws into could not be made
//   501  image number outside 1 to 22000000
//   7201  camera number above 22000000
//   7202  camera number already in use
//   7203  no camera of that number
//   7205  camera 0 made or deleted
//   7801  no vector of that number
