// Quillon input: keyboard, mouse, typed text, clipboard and stored settings. Texts returned
// are the caller's: free them with std::free.
#pragma once

#include <cstdint>

// Keys, by the scan codes games use (0x01 Escape, 0x1C Return, 0x39 Space, 0xC8 Up, ...).
std::int32_t IsUpArrowHeld();
std::int32_t IsDownArrowHeld();
std::int32_t IsLeftArrowHeld();
std::int32_t IsRightArrowHeld();
std::int32_t IsControlHeld();
std::int32_t IsShiftHeld();
std::int32_t IsSpaceHeld();
std::int32_t IsEscapeHeld();
std::int32_t IsReturnHeld();
std::int32_t IsKeyCodeHeld(std::int32_t code);
std::int32_t GetFirstHeldKeyCode();
char* GetHeldCharacter();
char* GetTypedText();
void ClearTypedText();

// Mouse, in display pixels.
std::int32_t GetPointerX();
std::int32_t GetPointerY();
std::int32_t GetWheelPosition();
std::int32_t GetMouseButtons();
std::int32_t TakePointerDeltaX();
std::int32_t TakePointerDeltaY();
std::int32_t TakeWheelDelta();
void HidePointer();
void ShowPointer();
void MovePointerTo(std::int32_t x, std::int32_t y);
void SelectPointerImage(std::int32_t index);

// Clipboard.
std::int32_t CopyTextToClipboard(const char* text);
char* PasteTextFromClipboard();

// Settings kept across runs.
void WriteRegistryNumber(const char* subKey, const char* valueName, std::int32_t value);
std::int32_t ReadRegistryNumber(const char* subKey, const char* valueName);
void WriteRegistryText(const char* subKey, const char* valueName, const char* text);
char* ReadRegistryText(const char* subKey, const char* valueName);

// Game controllers and joysticks. One controller is selected at a time: at start the first
// attached one, preferring one with force feedback. Every query reads it afresh; without a
// controller every query answers 0. Axes X, Y, Z run from -1000 to 1000; rotations and sliders
// from 0 to 65535; hats in hundredths of a degree clockwise from north, -1 when centred.
std::int32_t IsStickUp();
std::int32_t IsStickDown();
std::int32_t IsStickLeft();
std::int32_t IsStickRight();
std::int32_t GetStickX();
std::int32_t GetStickY();
std::int32_t GetStickZ();
std::int32_t IsStickButton1();
std::int32_t IsStickButton2();
std::int32_t IsStickButton3();
std::int32_t IsStickButton4();
std::int32_t IsStickButtonHeld(std::int32_t button);  // buttons 0 to 31
std::int32_t GetStickSlider1();
std::int32_t GetStickSlider2();
std::int32_t GetStickSlider3();  // always 0 on Linux (velocity sliders)
std::int32_t GetStickSlider4();  // always 0 on Linux
std::int32_t GetStickRotationX();
std::int32_t GetStickRotationY();
std::int32_t GetStickRotationZ();
std::int32_t GetStickPointOfView(std::int32_t hat);  // hats 0 to 3; -1 for any other number
std::int32_t GetRawStickX();
std::int32_t GetRawStickY();
std::int32_t GetRawStickZ();
char* GetControllerName();  // new text for the caller to free with std::free
// Selects the first attached controller of that name (error 4001 when none).
void SelectController(const char* name);
// Fills the result list with the attached controllers' names; value A is 1 for those with
// force feedback.
void ListControllers();

// Force feedback on the selected controller. Magnitudes 0 to 100, angles 0 to 360 degrees
// (the direction the force comes from), durations in ms (0: until stopped). Errors: 4101 no
// force feedback, 4102 magnitude above 100, 4104 angle above 360, 4103 negative duration.
// Linux holds effects at most 32767 ms and rumble at most 65535 ms.
void PushStickUp(std::int32_t magnitude);  // 0.1 s each
void PushStickDown(std::int32_t magnitude);
void PushStickLeft(std::int32_t magnitude);
void PushStickRight(std::int32_t magnitude);
void PushStickFromAngle(std::int32_t magnitude, std::int32_t angle, std::int32_t ms);  // whole seconds + 50 ms
void PushStickSteady(std::int32_t magnitude, std::int32_t ms);
void VibrateStickFast(std::int32_t magnitude, std::int32_t ms);
void VibrateStickSlow(std::int32_t magnitude, std::int32_t ms);
void DampStick(std::int32_t magnitude, std::int32_t ms);
void StopStickEffects();
void EnableStickCentring();
void DisableStickCentring();

// Runtime errors:
//   4001  no game controller of that name
//   4101  the controller has no force feedback
//   4102  magnitude above 100
//   4103  negative duration
//   4104  angle above 360
