// Quillon text: strings drawn at once in a desktop font, measured, and the string commands.
// Texts the commands return are the caller's: free them with std::free.
#pragma once

#include <cstdint>

// Draws with the top-left of the first character at (x, y); a line feed starts a new line.
void DrawText(std::int32_t x, std::int32_t y, const char* text);
void DrawCenteredText(std::int32_t x, std::int32_t y, const char* text);
// A font family ("Arial", "Times New Roman", "Courier New", "fixedsys", ...), with a desktop
// character set number when given (0 ANSI, 128 Shift-JIS, 129 Hangul, 134 GB2312, 136 Big5).
void SetTextFont(const char* face);
void SetTextFont(const char* face, std::int32_t characterSet);
void SetTextSize(std::int32_t size);  // at most 100
void SetTextStyleNormal();
void SetTextStyleItalic();
void SetTextStyleBold();
void SetTextStyleBoldItalic();
void SetTextOpaque();       // characters on a box of the paper colour
void SetTextTransparent();  // characters alone
// The text colour until the drawing ink (SetInk) next changes.
void SetTextInk(std::int32_t alpha, std::int32_t red, std::int32_t green, std::int32_t blue);
std::int32_t GetTextOpaque();
char* GetTextFontName();
std::int32_t GetTextSize();
std::int32_t GetTextStyle();  // bold x 2 + italic
std::int32_t GetTextWidth(const char* text);
std::int32_t GetTextHeight(const char* text);
// The installed font families into the result list.
void ListFonts();

// String commands. Positions are 1-based; the Find commands answer 0 when nothing is found.
std::int32_t GetAsciiCode(const char* text);
char* MakeBinaryString(std::int32_t value);
char* MakeCharString(std::int32_t code);
char* MakeHexString(std::int32_t value);
char* GetLeftString(const char* text, std::int32_t count);
std::int32_t GetStringLength(const char* text);
char* MakeLowerString(const char* text);
char* MakeUpperString(const char* text);
char* GetMidChar(const char* text, std::int32_t position);
char* GetRightString(const char* text, std::int32_t count);
char* MakeFloatString(float value);
char* MakeDoubleString(double value);
char* MakeIntString(std::int32_t value);
float GetFloatValue(const char* text);
std::int64_t GetIntegerValue(const char* text);
char* MakeSpaceString(std::int32_t count);
char* ReverseString(const char* text);
// Appends text to target, growing it: target is null or a text from these commands (or
// std::malloc); use the returned pointer from then on.
char* AppendString(char* target, const char* text);
std::int32_t FindChar(const char* text, const char* character);
std::int32_t FindLastChar(const char* text, const char* character);
std::int32_t FindString(const char* text, const char* search);
std::int32_t CompareStrings(const char* a, const char* b);
// Tokens of a copy of text, split at any of the separators; the caller's text is not changed.
char* GetFirstToken(const char* text, const char* separators);
char* GetNextToken(const char* separators);

// Runtime errors:
//   101  the text could not be allocated
