// Code pages at the edges of the process: Windows-1252 (the ANSI code page of a Portuguese
// Windows) and ISO-8859-1 to and from the process's UTF-8 text. Not for UTF-16 (automation's
// BSTR does that).
#pragma once

#include <string>
#include <string_view>

namespace platform::win {

// Every byte has a character: the five bytes Windows-1252 leaves undefined (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) become U+0081 ... as Windows converts them, so a decode / encode round trip keeps
// every byte of a legacy file.
std::string cp1252_to_utf8(std::string_view bytes);
// Characters without a Windows-1252 byte (and malformed UTF-8) become '?'.
std::string utf8_to_cp1252(std::string_view text);
// Whether every character of the UTF-8 text has a Windows-1252 byte.
bool fits_cp1252(std::string_view text);

// ISO-8859-1: byte = code point (0x80-0x9F are the C1 controls, not the Windows-1252 letters).
std::string latin1_to_utf8(std::string_view bytes);
std::string utf8_to_latin1(std::string_view text);

}  // namespace platform::win
