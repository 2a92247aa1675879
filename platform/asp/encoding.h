// The encoding functions of the ASP Server object. URL encoding keeps ASCII letters and digits,
// turns a blank into "+" and every other byte into "%XX" (upper-case hex), the bytes being the
// text in the page's code page: Windows-1252 (the default; a character outside it becomes "?",
// as on Windows) or UTF-8. HTML encoding replaces < > & " by their entities and the characters
// U+00A0 to U+00FF by decimal references ("&#227;"), leaving every other character as it is.
#pragma once

#include <string>
#include <string_view>

namespace platform::asp {

inline constexpr int kCodePageWindows1252 = 1252;
inline constexpr int kCodePageUtf8 = 65001;

std::string url_encode(std::string_view text, int code_page = kCodePageWindows1252);
std::string html_encode(std::string_view text);

}  // namespace platform::asp
