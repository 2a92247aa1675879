// vbscript_regexp over PCRE2 (8-bit, UTF mode, invalid UTF-8 tolerated). The compiled pattern is
// kept until Pattern or a flag changes.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "util/vbscript_regexp.h"

#include <pcre2.h>

#include <cctype>

#include "util/utf8_chars.h"

namespace quorin {

struct vbscript_regexp::Code {
  pcre2_code* code = nullptr;
  pcre2_match_data* match = nullptr;
  std::string pattern;
  std::uint32_t options = 0;
  std::uint32_t groups = 0;  // capturing groups of the pattern
  ~Code() {
    if (match) pcre2_match_data_free(match);
    if (code) pcre2_code_free(code);
  }
};

vbscript_regexp::vbscript_regexp() = default;
vbscript_regexp::~vbscript_regexp() = default;
vbscript_regexp::vbscript_regexp(vbscript_regexp&&) noexcept = default;
vbscript_regexp& vbscript_regexp::operator=(vbscript_regexp&&) noexcept = default;

bool vbscript_regexp::compile() {
  std::uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
  if (IgnoreCase) options |= PCRE2_CASELESS;
  if (MultiLine) options |= PCRE2_MULTILINE;
  if (code_ && code_->pattern == Pattern && code_->options == options) {
    error_.clear();
    return true;
  }
  code_.reset();
  int errcode = 0;
  PCRE2_SIZE erroffset = 0;
  auto fresh = std::make_unique<Code>();
  fresh->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(Pattern.data()), Pattern.size(), options,
                              &errcode, &erroffset, nullptr);
  if (!fresh->code) {
    PCRE2_UCHAR buf[256];
    pcre2_get_error_message(errcode, buf, sizeof buf);
    error_ = "Syntax error in regular expression: " + std::string(reinterpret_cast<char*>(buf)) +
             " (at " + std::to_string(erroffset) + ")";
    return false;
  }
  fresh->match = pcre2_match_data_create_from_pattern(fresh->code, nullptr);
  if (!fresh->match) {
    error_ = "Out of memory";
    return false;
  }
  pcre2_pattern_info(fresh->code, PCRE2_INFO_CAPTURECOUNT, &fresh->groups);
  fresh->pattern = Pattern;
  fresh->options = options;
  code_ = std::move(fresh);
  error_.clear();
  return true;
}

std::optional<std::vector<vbscript_match>> vbscript_regexp::Execute(
    const std::string& source_string) {
  if (!compile()) return std::nullopt;
  std::vector<vbscript_match> out;
  auto subject = reinterpret_cast<PCRE2_SPTR>(source_string.data());
  std::size_t length = source_string.size();
  std::size_t start = 0;
  std::uint32_t flags = 0;
  // Characters before `start`, kept as the search moves on so that indexes cost no rescan.
  std::size_t counted_bytes = 0;
  std::int64_t counted_chars = 0;
  auto chars_to = [&](std::size_t byte) {
    counted_chars += utf8::count(std::string_view(source_string).substr(counted_bytes),
                                 byte - counted_bytes);
    counted_bytes = byte;
    return counted_chars;
  };
  while (start <= length) {
    int rc = pcre2_match(code_->code, subject, length, start, flags, code_->match, nullptr);
    if (rc == PCRE2_ERROR_NOMATCH && flags != 0) {
      // No non-empty match at this place after an empty one: step one character on.
      if (start >= length) break;
      std::size_t next = start;
      utf8::next(source_string, next);
      start = next;
      flags = 0;
      continue;
    }
    if (rc < 0) break;
    PCRE2_SIZE* ov = pcre2_get_ovector_pointer(code_->match);
    vbscript_match m;
    m.byte_offset = ov[0];
    m.byte_length = ov[1] - ov[0];
    m.Value = source_string.substr(ov[0], ov[1] - ov[0]);
    m.FirstIndex = static_cast<std::int32_t>(chars_to(ov[0]));
    m.Length = static_cast<std::int32_t>(utf8::count(m.Value, m.Value.size()));
    for (std::uint32_t g = 1; g <= code_->groups; ++g) {
      if (static_cast<int>(g) < rc && ov[2 * g] != PCRE2_UNSET)
        m.SubMatches.emplace_back(source_string.substr(ov[2 * g], ov[2 * g + 1] - ov[2 * g]));
      else
        m.SubMatches.emplace_back(std::nullopt);
    }
    std::size_t end = ov[1];
    bool empty = ov[0] == ov[1];
    out.push_back(std::move(m));
    if (!Global) break;
    start = end;
    flags = empty ? (PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED) : 0;
  }
  return out;
}

std::optional<bool> vbscript_regexp::Test(const std::string& source_string) {
  bool global = Global;
  Global = false;
  auto matches = Execute(source_string);
  Global = global;
  if (!matches) return std::nullopt;
  return !matches->empty();
}

std::optional<std::string> vbscript_regexp::Replace(const std::string& source_string,
                                                    const std::string& replace_string) {
  auto matches = Execute(source_string);
  if (!matches) return std::nullopt;
  std::string out;
  std::size_t done = 0;
  for (const vbscript_match& m : *matches) {
    out.append(source_string, done, m.byte_offset - done);
    for (std::size_t i = 0; i < replace_string.size(); ++i) {
      char c = replace_string[i];
      if (c != '$' || i + 1 >= replace_string.size()) {
        out += c;
        continue;
      }
      char n = replace_string[i + 1];
      if (n == '$') {
        out += '$';
        ++i;
      } else if (n == '&') {
        out += m.Value;
        ++i;
      } else if (n == '`') {
        out.append(source_string, 0, m.byte_offset);
        ++i;
      } else if (n == '\'') {
        out.append(source_string, m.byte_offset + m.byte_length, std::string::npos);
        ++i;
      } else if (std::isdigit(static_cast<unsigned char>(n)) && n != '0') {
        // Two digits when that group exists, else one; a missing group stays as written.
        std::size_t group = static_cast<std::size_t>(n - '0');
        std::size_t used = 1;
        if (i + 2 < replace_string.size() &&
            std::isdigit(static_cast<unsigned char>(replace_string[i + 2]))) {
          std::size_t two = group * 10 + static_cast<std::size_t>(replace_string[i + 2] - '0');
          if (two <= m.SubMatches.size()) {
            group = two;
            used = 2;
          }
        }
        if (group <= m.SubMatches.size()) {
          if (m.SubMatches[group - 1]) out += *m.SubMatches[group - 1];
          i += used;
        } else {
          out += c;
        }
      } else {
        out += c;
      }
    }
    done = m.byte_offset + m.byte_length;
  }
  out.append(source_string, done, std::string::npos);
  return out;
}

}  // namespace quorin
