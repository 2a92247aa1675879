// The global text functions: split, replace, token, accent and special-character removal.
// Searching works on the UTF-8 bytes, which finds exactly the character positions the runtime's
// Pos would, only without counting characters at every step.
#include "util/string_helpers.h"

#include <algorithm>
#include <array>
#include <utility>

#include "util/utf8_chars.h"

namespace quorin {

namespace detail {

std::int32_t split_text(std::string_view text, std::string_view separator, std::int32_t max_items,
                        std::vector<std::string>& out) {
  out.clear();
  std::int32_t limit = split_max_items;
  if (max_items > 0 && max_items < limit) limit = max_items;
  std::size_t start = 0;
  if (!separator.empty()) {
    while (static_cast<std::int32_t>(out.size()) + 1 < limit) {
      std::size_t at = text.find(separator, start);
      if (at == std::string_view::npos) break;
      out.emplace_back(text.substr(start, at - start));
      start = at + separator.size();
    }
  }
  out.emplace_back(text.substr(start));
  return static_cast<std::int32_t>(out.size());
}

}  // namespace detail

std::int32_t f_split(const std::string& p_sstring, const std::string& p_sdelimitador,
                     std::vector<std::string>& p_sstringtoken) {
  return detail::split_text(p_sstring, p_sdelimitador, 0, p_sstringtoken);
}

std::string f_replace(const std::string& p_sstring, const std::string& p_sfind,
                      std::int32_t p_nstart, const std::string& p_sreplace, bool p_ball) {
  if (p_sfind.empty()) return p_sstring;
  std::size_t from = utf8::offset_of(p_sstring, std::max<std::int64_t>(p_nstart, 1) - 1);
  std::size_t at = p_sstring.find(p_sfind, from);
  if (at == std::string::npos) return p_sstring;
  std::string out(p_sstring, 0, at);
  for (;;) {
    out += p_sreplace;
    from = at + p_sfind.size();
    at = p_ball ? p_sstring.find(p_sfind, from) : std::string::npos;
    if (at == std::string::npos) break;
    out.append(p_sstring, from, at - from);
  }
  out.append(p_sstring, from, std::string::npos);
  return out;
}

std::string f_get_token(std::string& source, const std::string& separator) {
  std::size_t at = separator.empty() ? std::string::npos : source.find(separator);
  if (at == std::string::npos) return std::exchange(source, std::string());
  std::string token = source.substr(0, at);
  source.erase(0, at + separator.size());
  return token;
}

namespace {

// Walks `text` character by character; `map` answers the replacement of a character (nullopt
// keeps its bytes as they are).
template <class Map>
std::string map_chars(std::string_view text, Map map) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t start = i;
    std::uint32_t cp = utf8::next(text, i);
    if (std::optional<std::string_view> with = map(cp))
      out += *with;
    else
      out.append(text, start, i - start);
  }
  return out;
}

}  // namespace

std::string f_remove_acentos(const std::optional<std::string>& as_texto_acentuado) {
  if (!as_texto_acentuado) return {};
  static constexpr std::string_view accented =
      "ÈÉÊËÛÙÚÜÎÍÌÏÂÀÁÄÃÔÕÒÓÖÇÑÝèéêëûúùüîíìïâãàáäôõòóöçñýÿ";
  static constexpr std::string_view plain = "EEEEUUUUIIIIAAAAAOOOOOCNYeeeeuuuuiiiiaaaaaooooocnyy";
  static const std::vector<std::uint32_t> from = utf8::code_points(accented);
  return map_chars(*as_texto_acentuado, [&](std::uint32_t cp) -> std::optional<std::string_view> {
    auto it = std::find(from.begin(), from.end(), cp);
    if (it == from.end()) return std::nullopt;
    return plain.substr(static_cast<std::size_t>(it - from.begin()), 1);
  });
}

std::string f_remove_caracteres_especiais(const std::optional<std::string>& as_texto) {
  if (!as_texto) return {};
  static constexpr std::array<std::uint32_t, 29> removed = {
      0x22, 0x5C, 0x2F, 0x3A, 0x2D, 0x7C, 0x40, 0x3C, 0x3E, 0x23, 0xA7, 0xA1, 0xB3, 0x25, 0xAE,
      0x26, 0xDF, 0xE6, 0xC6, 0xD8, 0xDE, 0xFE, 0xBE, 0x27, 0x28, 0x29, 0x2B, 0xB0, 0xBA};
  return map_chars(*as_texto, [](std::uint32_t cp) -> std::optional<std::string_view> {
    if (std::find(removed.begin(), removed.end(), cp) != removed.end()) return std::string_view();
    return std::nullopt;
  });
}

}  // namespace quorin
