#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class QString;

// The program's texts are byte strings in code page 1251 (its ANSI code page); the disc's texts
// come in code page 866 (DOS). Both conversions use fixed tables, independent of the locale.

// Converts a code page 866 text to code page 1251 in place; the length never changes.
void OemToAnsi(char* text, std::size_t length);
void OemToAnsi(std::string& text);

// The code page 1251 byte for one code page 866 byte.
unsigned char OemByteToAnsi(unsigned char oem);

// The character that a code page 1251 byte stands for (U+FFFD for the one unassigned byte).
char16_t AnsiByteToUnicode(unsigned char ansi);

QString AnsiToQString(std::string_view ansi);
std::string AnsiToUtf8(std::string_view ansi);
// The same for a text that a message box shows: each control character (0x00 to 0x1F, 0x7F)
// becomes \xNN, so that a damaged catalogue field shows what it holds instead of breaking the
// message's lines or vanishing from it. Backslashes stay as they are: the texts are DOS paths.
std::string AnsiToShownUtf8(std::string_view ansi);

// Characters that code page 1251 lacks become '?'.
std::string QStringToAnsi(const QString& text);
std::string Utf8ToAnsi(std::string_view utf8);
