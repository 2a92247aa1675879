// UTF-8 <-> UTF-16 conversion for the automation boundary. Text inside the process is UTF-8;
// BSTRs are UTF-16. Both directions accept any input: an ill-formed UTF-8 sequence (each maximal
// ill-formed subpart) and an unpaired surrogate become U+FFFD, so conversion never fails.
#pragma once

#include <string>
#include <string_view>

namespace platform::automation {

std::u16string utf8_to_utf16(std::string_view utf8);
std::string utf16_to_utf8(std::u16string_view utf16);

// The same conversions without a string in between, for the hot paths (BSTRs written straight
// from UTF-8, arguments read into a parameter's own string). Both take a run of ASCII as it is.
// The number of UTF-16 units utf8_to_utf16 gives for `utf8`.
std::size_t utf16_length(std::string_view utf8);
// Writes the UTF-16 form of `utf8` at `out`, which has room for utf16_length(utf8) units;
// returns the end of what it wrote.
char16_t* utf8_to_utf16(std::string_view utf8, char16_t* out);
// Replaces `out`'s contents by the UTF-8 form of `utf16`, reusing its storage.
void utf16_to_utf8(std::u16string_view utf16, std::string& out);

}  // namespace platform::automation
