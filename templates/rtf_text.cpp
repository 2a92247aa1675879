// The RTF body-text reader. See rtf_text.h.
#include "templates/rtf_text.h"

#include <cstdint>

#include "platform/runtime/strings.h"
#include "platform/win/codepage.h"
#include "templates/html_scan.h"

namespace quorin::rtf {

namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool skipped_destination(std::string_view word) {
  for (std::string_view d : {"fonttbl", "colortbl", "stylesheet", "info", "pict", "header", "footer",
                             "listtable", "listoverridetable", "rsidtbl", "generator", "xmlnstbl", "themedata",
                             "colorschememapping", "latentstyles", "datastore", "fldinst"})
    if (word == d) return true;
  return false;
}

}  // namespace

std::vector<std::string> paragraphs(std::string_view rtf) {
  std::vector<std::string> out(1);
  if (rtf.substr(0, 5) != "{\\rtf") {
    std::string line;
    for (char c : rtf) {
      if (c == '\n') {
        out.push_back({});
      } else if (c != '\r') {
        out.back() += c;
      }
    }
    return out;
  }
  struct Group {
    bool skip = false;
    int uc = 1;
  };
  std::vector<Group> groups{Group{}};
  int pending_skip = 0;  // fallback characters still to drop after \uN
  bool star = false;     // \* just seen: the group is an ignorable destination
  const std::size_t n = rtf.size();
  auto emit = [&](const std::string& text) {
    if (groups.back().skip) return;
    out.back() += text;
  };
  for (std::size_t i = 0; i < n;) {
    const char c = rtf[i];
    if (c == '{') {
      groups.push_back(groups.back());
      star = false;
      ++i;
      continue;
    }
    if (c == '}') {
      if (groups.size() > 1) groups.pop_back();
      ++i;
      continue;
    }
    if (c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    if (c != '\\') {
      if (pending_skip > 0) {
        --pending_skip;
      } else {
        // One UTF-8 character as it stands (an editor of ours writes UTF-8 only as \u).
        const auto ch = platform::rt::utf8_decode(rtf, i);
        emit(std::string(rtf.substr(i, ch.size)));
        i += ch.size;
        continue;
      }
      ++i;
      continue;
    }
    // A control symbol or word.
    if (i + 1 >= n) break;
    const char d = rtf[i + 1];
    if (!is_alpha(d)) {
      i += 2;
      if (d == '\'') {
        const int h1 = i < n ? hex(rtf[i]) : -1, h2 = i + 1 < n ? hex(rtf[i + 1]) : -1;
        if (h1 >= 0 && h2 >= 0) {
          i += 2;
          if (pending_skip > 0) {
            --pending_skip;
          } else {
            const char byte = static_cast<char>(h1 * 16 + h2);
            emit(platform::win::cp1252_to_utf8(std::string_view(&byte, 1)));
          }
        }
      } else if (d == '*') {
        star = true;
      } else if (d == '\\' || d == '{' || d == '}') {
        if (pending_skip > 0) --pending_skip; else emit(std::string(1, d));
      } else if (d == '~') {
        emit("\xC2\xA0");
      } else if (d == '\n' || d == '\r') {
        if (!groups.back().skip) out.push_back({});
      }
      continue;
    }
    std::size_t j = i + 1;
    while (j < n && is_alpha(rtf[j])) ++j;
    const std::string word(rtf.substr(i + 1, j - i - 1));
    bool has_param = false;
    long param = 0;
    bool negative = false;
    if (j < n && rtf[j] == '-') {
      negative = true;
      ++j;
    }
    while (j < n && is_digit(rtf[j])) {
      has_param = true;
      if (param < 1000000) param = param * 10 + (rtf[j] - '0');
      ++j;
    }
    if (negative) param = -param;
    if (j < n && rtf[j] == ' ') ++j;  // the delimiter belongs to the word
    i = j;
    if (star || skipped_destination(word)) {
      groups.back().skip = true;
      star = false;
    }
    if (word == "par" || word == "line") {
      if (!groups.back().skip) out.push_back({});
    } else if (word == "tab") {
      emit("\t");
    } else if (word == "uc" && has_param) {
      groups.back().uc = static_cast<int>(param);
    } else if (word == "u" && has_param) {
      const long cp = param < 0 ? param + 65536 : param;
      if (!groups.back().skip) platform::rt::utf8_append(out.back(), static_cast<std::uint32_t>(cp));
      pending_skip = groups.back().uc;
    } else if (word == "emdash") {
      emit("\xE2\x80\x94");
    } else if (word == "endash") {
      emit("\xE2\x80\x93");
    }
  }
  return out;
}

std::string to_html(std::string_view rtf) {
  std::string out;
  const auto parts = paragraphs(rtf);
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += "<br>";
    out += html::escape(parts[k]);
  }
  return out;
}

}  // namespace quorin::rtf
