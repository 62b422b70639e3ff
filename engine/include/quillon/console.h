// Quillon text console: printing at a cursor that moves on by itself and scrolls the screen
// when it passes the bottom, and reading a line the player types. Texts returned are the
// caller's: free them with std::free.
#pragma once

#include <cstdint>

void SetTextCursor(std::int32_t x, std::int32_t y);
// newLine 1 moves the cursor to the start of the next line afterwards.
void PrintText(const char* text, std::int32_t newLine);
void PrintInteger(std::int64_t value, std::int32_t newLine);
void PrintFloat(float value, std::int32_t newLine);
void PrintNewLine();
// Reads a line, showing it as it is typed (Backspace takes back a character) while frames go
// on, until Return or Escape.
char* InputText();
std::int64_t InputInteger();  // 0 for an empty line
double InputFloat();

// Runtime errors: none.
