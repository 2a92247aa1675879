// BSTR allocation. Layout: [uint32 byte count][UTF-16 characters][NUL char16_t]; the BSTR points
// at the first character. malloc keeps the prefix 4-byte aligned and the text 2-byte aligned.
#include "platform/automation/bstr.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/automation/utf16.h"

namespace platform::automation {

namespace {

constexpr std::size_t kPrefix = sizeof(std::uint32_t);

// Room for `bytes` of text and the terminating NUL, which is set; the text is left to the caller.
BSTR allocate_unfilled(std::uint32_t bytes) {
  // The byte count must fit in the prefix, with room left for the prefix and the terminator.
  if (bytes > std::numeric_limits<std::uint32_t>::max() - kPrefix - 2 * sizeof(OLECHAR))
    return nullptr;
  const std::size_t total = kPrefix + static_cast<std::size_t>(bytes) + 2 * sizeof(OLECHAR);
  auto* block = static_cast<unsigned char*>(std::malloc(total));
  if (!block) return nullptr;
  std::memcpy(block, &bytes, kPrefix);
  std::memset(block + total - 2 * sizeof(OLECHAR), 0, 2 * sizeof(OLECHAR));
  return reinterpret_cast<BSTR>(block + kPrefix);
}

// Room for `bytes` of text, all zeroed with the terminating NUL.
BSTR allocate_bytes(std::uint32_t bytes) {
  BSTR b = allocate_unfilled(bytes);
  if (b) std::memset(b, 0, bytes);
  return b;
}

std::size_t length_of(const OLECHAR* s) {
  std::size_t n = 0;
  while (s[n]) ++n;
  return n;
}

}  // namespace

BSTR SysAllocStringLen(const OLECHAR* text, std::uint32_t length) {
  if (length > std::numeric_limits<std::uint32_t>::max() / sizeof(OLECHAR)) return nullptr;
  BSTR b = allocate_bytes(length * static_cast<std::uint32_t>(sizeof(OLECHAR)));
  if (b && text && length) std::memcpy(b, text, length * sizeof(OLECHAR));
  return b;
}

BSTR SysAllocString(const OLECHAR* text) {
  if (!text) return nullptr;
  const std::size_t n = length_of(text);
  if (n > std::numeric_limits<std::uint32_t>::max()) return nullptr;
  return SysAllocStringLen(text, static_cast<std::uint32_t>(n));
}

BSTR SysAllocStringByteLen(const char* data, std::uint32_t bytes) {
  BSTR b = allocate_bytes(bytes);
  if (b && data && bytes) std::memcpy(b, data, bytes);
  return b;
}

int SysReAllocStringLen(BSTR* target, const OLECHAR* text, std::uint32_t length) {
  if (!target) return 0;
  // Copy first: `text` may point into the string being replaced.
  BSTR fresh = SysAllocStringLen(text, length);
  if (!fresh) return 0;
  SysFreeString(*target);
  *target = fresh;
  return 1;
}

int SysReAllocString(BSTR* target, const OLECHAR* text) {
  if (!target) return 0;
  if (!text) {
    SysFreeString(*target);
    *target = nullptr;
    return 1;
  }
  const std::size_t n = length_of(text);
  if (n > std::numeric_limits<std::uint32_t>::max()) return 0;
  return SysReAllocStringLen(target, text, static_cast<std::uint32_t>(n));
}

void SysFreeString(BSTR text) {
  if (text) std::free(reinterpret_cast<unsigned char*>(text) - kPrefix);
}

std::uint32_t SysStringByteLen(BSTR text) {
  if (!text) return 0;
  std::uint32_t bytes;
  std::memcpy(&bytes, reinterpret_cast<unsigned char*>(text) - kPrefix, kPrefix);
  return bytes;
}

std::uint32_t SysStringLen(BSTR text) {
  return SysStringByteLen(text) / static_cast<std::uint32_t>(sizeof(OLECHAR));
}

std::u16string_view bstr_view(BSTR text) {
  if (!text) return {};
  return std::u16string_view(text, SysStringLen(text));
}

BSTR bstr_from_utf16(std::u16string_view s) {
  if (s.size() > std::numeric_limits<std::uint32_t>::max()) return nullptr;
  return SysAllocStringLen(s.empty() ? nullptr : s.data(), static_cast<std::uint32_t>(s.size()));
}

BSTR bstr_from_utf8(std::string_view utf8) {
  // Written straight into the new string in one pass: UTF-8 never has fewer bytes than its
  // UTF-16 form has units, so room for one unit a byte always suffices; the prefix then takes the
  // real length (the unused tail of a non-ASCII text is only slack in the block).
  if (utf8.size() > (std::numeric_limits<std::uint32_t>::max() - kPrefix - 2 * sizeof(OLECHAR)) / sizeof(OLECHAR))
    return nullptr;
  BSTR b = allocate_unfilled(static_cast<std::uint32_t>(utf8.size() * sizeof(OLECHAR)));
  if (!b) return nullptr;
  OLECHAR* end = utf8_to_utf16(utf8, b);
  const auto bytes = static_cast<std::uint32_t>((end - b) * sizeof(OLECHAR));
  std::memcpy(reinterpret_cast<unsigned char*>(b) - kPrefix, &bytes, kPrefix);
  *end = u'\0';
  return b;
}

std::string bstr_to_utf8(BSTR text) { return utf16_to_utf8(bstr_view(text)); }

void bstr_to_utf8(BSTR text, std::string& out) { utf16_to_utf8(bstr_view(text), out); }

}  // namespace platform::automation
