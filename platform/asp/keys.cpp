// Case folding of collection keys.
#include "platform/asp/keys.h"

#include "platform/automation/utf16.h"

namespace platform::asp {

std::string fold_key(std::string_view key) {
  bool ascii = true;
  for (char c : key) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    std::string out(key);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
  }
  std::u16string w = automation::utf8_to_utf16(key);
  for (char16_t& c : w) {
    // Latin-1 capitals U+00C0..U+00DE, except the multiplication sign U+00D7.
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
      c = static_cast<char16_t>(c + 32);
  }
  return automation::utf16_to_utf8(w);
}

bool keys_equal(std::string_view a, std::string_view b) { return fold_key(a) == fold_key(b); }

}  // namespace platform::asp
