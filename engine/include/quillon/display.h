// Quillon display: display modes, screen queries, gamma, back-buffer pixels, a few render
// states, present rectangles and the application window. Texts returned are the caller's:
// free them with std::free.
#pragma once

#include <cstddef>
#include <cstdint>

std::int32_t ChangeDisplayModeFull(std::int32_t width, std::int32_t height, std::int32_t depth, std::int32_t windowed,
                                   std::int32_t vertexProcessing, std::int32_t lockable);
std::int32_t ChangeDisplayModeWindowed(std::int32_t width, std::int32_t height, std::int32_t depth, std::int32_t windowed);
std::int32_t ChangeDisplayModeWithProcessing(std::int32_t width, std::int32_t height, std::int32_t depth,
                                             std::int32_t windowed, std::int32_t vertexProcessing);
std::int32_t ChangeDisplayModeFullScreen(std::int32_t width, std::int32_t height, std::int32_t depth);
std::int32_t ChangeDisplayMode16(std::int32_t width, std::int32_t height);
void ChangeDisplayMode(std::int32_t width, std::int32_t height, std::int32_t depth);
void SwitchToWindowed();
void SwitchToFullScreen();

std::int32_t IsDisplayModeListed(std::int32_t width, std::int32_t height, std::int32_t depth);
std::int32_t GetDisplayModeCount();
// Writes "W x H x D" for a mode of the list; never more than capacity bytes.
void GetDisplayModeName(std::int32_t index, char* buffer, std::size_t capacity);
std::int32_t GetAdapterCount();
char* GetAdapterName();
std::int32_t IsWindowed();
std::int32_t IsHardwareDevice();
std::int32_t GetDisplayWidth();
std::int32_t GetDisplayHeight();
std::int32_t GetDisplayDepth();
std::int32_t GetFramesPerSecond();
std::int32_t GetWindowActivated();
void ListDisplayModes();
void ListGraphicsCards();

void SetGammaLevels(std::int32_t red, std::int32_t green, std::int32_t blue);
void GetGamma(std::int32_t* red, std::int32_t* green, std::int32_t* blue);

void OpenBackBufferPixels();
void CloseBackBufferPixels();
std::intptr_t GetOpenedPixelsPointer();
std::int32_t GetOpenedPixelsPitch();
std::int32_t GetOpenedPixelsWidth();
std::int32_t GetOpenedPixelsHeight();
std::int32_t GetOpenedPixelsDepth();

void SetDitherState(std::int32_t on);
void SetShadeState(std::int32_t mode);
void SetLightingState(std::int32_t on);
void SetCullState(std::int32_t mode);
void SetSpecularState(std::int32_t on);
void SetDeviceRenderState(std::int32_t state, std::int32_t value);
void SetRectanglePresent(std::int32_t on);
void AddPresentRectangle(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
void ClearPresentRectangles();
std::int32_t SetDisplayDebug();

void SetAppWindowTitle(const char* title);
void SetAppWindowStyle(std::int32_t style, std::int32_t caption, std::int32_t icon);
void MoveAppWindow(std::int32_t x, std::int32_t y);
void ResizeAppWindow(std::int32_t width, std::int32_t height);
void HideAppWindow();
void ShowAppWindow();
void MinimiseAppWindow();
void MaximiseAppWindow();
void RestoreAppWindow();
std::int32_t FindTopWindow(const char* title);
void SendAppWindowBack();
void BringAppWindowFront();
void BringWindowFrontByTitle(const char* title);
void SendWindowBackByTitle(const char* title);

// Runtime errors:
//   1501  width or height below 1 ("Invalid display resolution")
//   1502  depth other than 0, 16, 24 or 32 ("Invalid bit depth specified")
//   1503  windowed flag above 1 ("Invalid display mode specified")
//   1505  no suitable 16-bit mode ("Display mode not supported")
//   1507  no suitable 32-bit mode ("Display mode not supported")
//   1508  vertex processing mode not accepted ("Unknown vertex processing mode")
//   1509  lockable flag above 1 ("Invalid lockable flag")
//   1510  no graphics interface to set up with
//   1511  the device could not be created ("Unable to create device")
//   1512  the device type is not available
//   1513  out of video memory
//   1514  depth 24 ("Invalid bit depth specified")
