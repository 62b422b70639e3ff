// Quillon system services: a game's own libraries called by number, memory figures, the
// Escape and task-switch keys, the exit confirmation, and the result list other commands fill
// (display modes, graphics cards, folder listings, ...).
#pragma once

#include <cstdint>

#include "quillon/core.h"

// Libraries 1 to 255. A name with a '/' or '\' is a path from the current folder; a bare name
// is looked for in the current folder, then the program's folder, then the system's libraries.
// A library that does not load leaves the number free and raises nothing.
void LoadUserLibrary(const char* fileName, std::int32_t library);
void FreeUserLibrary(std::int32_t library);
std::int32_t UserLibraryExists(std::int32_t library);
std::int32_t UserLibraryHasFunction(std::int32_t library, const char* function);
// Calls an exported function that takes the given 32-bit integers and returns one. Pointers do
// not fit in these arguments or results on a 64-bit system.
std::int32_t CallUserFunction(std::int32_t library, const char* function);
std::int32_t CallUserFunction(std::int32_t library, const char* function, std::int32_t a1);
std::int32_t CallUserFunction(std::int32_t library, const char* function, std::int32_t a1, std::int32_t a2);
std::int32_t CallUserFunction(std::int32_t library, const char* function, std::int32_t a1, std::int32_t a2,
                              std::int32_t a3);
std::int32_t CallUserFunction(std::int32_t library, const char* function, std::int32_t a1, std::int32_t a2,
                              std::int32_t a3, std::int32_t a4);
std::int32_t CallUserFunction(std::int32_t library, const char* function, std::int32_t a1, std::int32_t a2,
                              std::int32_t a3, std::int32_t a4, std::int32_t a5);
std::int32_t CallUserFunction(std::int32_t library, const char* function, std::int32_t a1, std::int32_t a2,
                              std::int32_t a3, std::int32_t a4, std::int32_t a5, std::int32_t a6);
std::int32_t CallUserFunction(std::int32_t library, const char* function, std::int32_t a1, std::int32_t a2,
                              std::int32_t a3, std::int32_t a4, std::int32_t a5, std::int32_t a6, std::int32_t a7);
std::int32_t CallUserFunction(std::int32_t library, const char* function, std::int32_t a1, std::int32_t a2,
                              std::int32_t a3, std::int32_t a4, std::int32_t a5, std::int32_t a6, std::int32_t a7,
                              std::int32_t a8);
std::int32_t CallUserFunction(std::int32_t library, const char* function, std::int32_t a1, std::int32_t a2,
                              std::int32_t a3, std::int32_t a4, std::int32_t a5, std::int32_t a6, std::int32_t a7,
                              std::int32_t a8, std::int32_t a9);
std::int32_t CallUserFunction(std::int32_t library, const char* function, std::int32_t a1, std::int32_t a2,
                              std::int32_t a3, std::int32_t a4, std::int32_t a5, std::int32_t a6, std::int32_t a7,
                              std::int32_t a8, std::int32_t a9, std::int32_t a10);
// The array form: count (0 to 10) values from the array; any other count calls nothing.
std::int32_t CallUserFunction(std::int32_t library, const char* function, const std::int32_t* arguments,
                              std::int32_t count);

// Megabytes, rounded up: the machine's physical memory, what of it is available, and the
// display adapter's own memory (0 without a display or when the driver does not say).
std::int32_t GetPhysicalMemoryMB();
std::int32_t GetFreePhysicalMemoryMB();
std::int32_t GetDisplayMemoryMB();

// Whether the Escape key ends the game (it does at start).
void IgnoreEscapeExit();
void AllowEscapeExit();
// Record whether the system's task-switch keys should reach the desktop; Linux desktops keep
// them, so this only sets the core record's flag.
void BlockTaskSwitchKeys();
void AllowTaskSwitchKeys();
// The message and caption asked when the game is closed; a null text keeps the one set before.
void SetExitConfirmation(const char* message, const char* caption);

// The result list, entries 1 to count.
void ClearResultList();
std::int32_t GetResultCount();
std::int32_t GetResultValueA(std::int32_t entry);
std::int32_t GetResultValueB(std::int32_t entry);
std::int32_t GetResultValueC(std::int32_t entry);
std::int32_t GetResultValueD(std::int32_t entry);
float GetResultFloatA(std::int32_t entry);
float GetResultFloatB(std::int32_t entry);
// A copy of the entry's text for the caller to free with std::free; null after an error.
char* GetResultText(std::int32_t entry);

CoreRecord* GetCoreRecordAddress();

// Runtime errors:
//   9001  result list entry outside 1 to its capacity
//   9002  result list entry above the count
//   9003  the result list carries no texts
//   9004  the result list carries no values
//   9005  the result list is empty
//   9702  no library loaded under the number
//   9703  library number already in use
//   9704  the library has no such function
//   9705  library number outside 1 to 255
