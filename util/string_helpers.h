// The system's global text functions: splitting at a separator, search and replace, taking the
// next token, and removing accents or special characters. They hold no state and touch no file
// or database. Positions count characters from 1. Not the runtime's own string functions
// (platform/runtime/strings.h) and not the string class u_nv_string, which builds on these.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorin {

// The most items a split gives; the last one holds the rest of the text, separators included.
inline constexpr std::int32_t split_max_items = 5000;

// Empties `p_sstringtoken` and fills it with the parts of `p_sstring` between the occurrences of
// `p_sdelimitador` (letter case as written); the number of parts. A text without the delimiter
// is one part, the empty text one empty part, a text ending in it ends with an empty part. An
// empty delimiter occurs nowhere.
std::int32_t f_split(const std::string& p_sstring, const std::string& p_sdelimitador,
                     std::vector<std::string>& p_sstringtoken);

// `p_sstring` with the first occurrence of `p_sfind` at or after character `p_nstart` (below 1
// counts as 1) replaced by `p_sreplace`, or with `p_ball` every occurrence, each search going on
// after the text just inserted. An empty `p_sfind` changes nothing.
std::string f_replace(const std::string& p_sstring, const std::string& p_sfind,
                      std::int32_t p_nstart, const std::string& p_sreplace, bool p_ball);

// The text of `source` before the first `separator`; `source` keeps the text after it. Without
// the separator: all of `source`, which becomes empty.
std::string f_get_token(std::string& source, const std::string& separator);

// Accented letters replaced by their plain letters (Ação -> Acao); a null text gives "".
std::string f_remove_acentos(const std::optional<std::string>& as_texto_acentuado);

// The text without quotes, slashes, punctuation and the other characters the system's file names
// and codes must not hold; a null text gives "".
std::string f_remove_caracteres_especiais(const std::optional<std::string>& as_texto);

namespace detail {
// The split behind f_split and u_nv_string: with `max_items` above 0 the cutting also stops when
// that many items exist. The separator must not be empty (an empty one cuts nothing).
std::int32_t split_text(std::string_view text, std::string_view separator, std::int32_t max_items,
                        std::vector<std::string>& out);
}  // namespace detail

}  // namespace quorin
