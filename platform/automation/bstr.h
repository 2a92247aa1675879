// BSTR: the automation string. A pointer to UTF-16 text preceded by its 32-bit length in bytes
// and followed by a NUL; embedded NULs are allowed, the length is authoritative, and a null BSTR
// reads as the empty string. The Sys* functions keep the OLE allocation rules (whoever receives
// an owned BSTR frees it with SysFreeString); `Bstr` owns one. Not for text inside the process,
// which is UTF-8 std::string.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::automation {

using OLECHAR = char16_t;
using BSTR = OLECHAR*;

// A copy of the NUL-terminated text; null for a null argument or when memory runs out.
BSTR SysAllocString(const OLECHAR* text);
// `length` characters copied from `text`, or zero-filled when `text` is null. Null when memory
// runs out or the length cannot be represented.
BSTR SysAllocStringLen(const OLECHAR* text, std::uint32_t length);
// `bytes` bytes copied from `data` (zero-filled when null), plus a NUL character.
BSTR SysAllocStringByteLen(const char* data, std::uint32_t bytes);
// Replaces *target by a copy of `text` (freeing the old one); 1 on success, 0 on failure (the
// old string is then kept).
int SysReAllocString(BSTR* target, const OLECHAR* text);
int SysReAllocStringLen(BSTR* target, const OLECHAR* text, std::uint32_t length);
void SysFreeString(BSTR text);  // null is fine
std::uint32_t SysStringLen(BSTR text);      // characters; 0 for null
std::uint32_t SysStringByteLen(BSTR text);  // bytes; 0 for null

// The characters of a BSTR (embedded NULs included); empty for null.
std::u16string_view bstr_view(BSTR text);
// A new BSTR holding the UTF-16 form of UTF-8 text (an empty text gives an empty, non-null
// BSTR); null only when memory runs out. The caller owns it.
BSTR bstr_from_utf8(std::string_view utf8);
BSTR bstr_from_utf16(std::u16string_view utf16);
// The UTF-8 form of a BSTR; "" for null. The second form reuses `out`'s storage.
std::string bstr_to_utf8(BSTR text);
void bstr_to_utf8(BSTR text, std::string& out);

// Owner of one BSTR. Move-only; frees on destruction.
class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(std::string_view utf8) : p_(bstr_from_utf8(utf8)) {}
  explicit Bstr(std::u16string_view utf16) : p_(bstr_from_utf16(utf16)) {}
  static Bstr attach(BSTR owned) {
    Bstr b;
    b.p_ = owned;
    return b;
  }
  Bstr(Bstr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  Bstr& operator=(Bstr&& o) noexcept {
    if (this != &o) {
      SysFreeString(p_);
      p_ = o.p_;
      o.p_ = nullptr;
    }
    return *this;
  }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  ~Bstr() { SysFreeString(p_); }

  BSTR get() const { return p_; }
  // Gives up ownership.
  BSTR release() {
    BSTR p = p_;
    p_ = nullptr;
    return p;
  }
  // Frees the current string and returns the slot, for out parameters.
  BSTR* out() {
    SysFreeString(p_);
    p_ = nullptr;
    return &p_;
  }
  Bstr copy() const { return attach(p_ ? SysAllocStringLen(p_, SysStringLen(p_)) : nullptr); }
  bool is_null() const { return p_ == nullptr; }
  std::uint32_t length() const { return SysStringLen(p_); }
  std::u16string_view view() const { return bstr_view(p_); }
  std::string utf8() const { return bstr_to_utf8(p_); }

 private:
  BSTR p_ = nullptr;
};

}  // namespace platform::automation
