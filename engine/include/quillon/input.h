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
