// UTF-8 <-> UTF-16 conversion for the automation boundary. Text inside the process is UTF-8;
// BSTRs are UTF-16. Both directions accept any input: an ill-formed UTF-8 sequence (each maximal
// ill-formed subpart) and an unpaired surrogate become U+FFFD, so conversion never fails.
#pragma once

#include <string>
#include <string_view>

namespace platform::automation {

std::u16string utf8_to_utf16(std::string_view utf8);
std::string utf16_to_utf8(std::u16string_view utf16);

}  // namespace platform::automation
