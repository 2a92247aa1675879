// The rich-text document stand-in and the paste functions. See richtextedit.h.
#include "templates/richtextedit.h"

#include <deque>

#include "platform/runtime/strings.h"
#include "platform/win/codepage.h"
#include "templates/html_scan.h"
#include "util/string_helpers.h"

namespace quorin {

namespace rt = platform::rt;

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
  for (std::string_view d : {"fonttbl", "colortbl", "stylesheet", "info", "pict", "header", "footer", "listtable",
                             "listoverridetable", "rsidtbl", "generator", "xmlnstbl", "themedata", "fldrslt",
                             "colorschememapping", "latentstyles", "datastore"})
    if (word == d) return true;
  return false;
}

// The field name of an instruction such as " MERGEFIELD nome " or "FORMTEXT nome"; "" for
// instructions that are no input fields.
std::string field_name(const std::string& instruction) {
  std::vector<std::string> words;
  std::string word;
  for (char c : instruction + " ") {
    if (c == ' ' || c == '\t' || c == '"') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (words.size() < 2) return {};
  const std::string kind = rt::upper(words[0]);
  return kind == "MERGEFIELD" || kind == "FORMTEXT" || kind == "INPUT" ? words[1] : std::string();
}

std::string escape_rtf(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto ch = rt::utf8_decode(text, i);
    i += ch.size;
    const std::uint32_t cp = ch.cp;
    if (cp == '\\' || cp == '{' || cp == '}') {
      out += '\\';
      out += static_cast<char>(cp);
    } else if (cp == '\t') {
      out += "\\tab ";
    } else if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else {
      auto unit = [&](std::uint32_t u) {
        out += "\\u" + std::to_string(static_cast<std::int16_t>(static_cast<std::uint16_t>(u))) + "?";
      };
      if (cp >= 0x10000) {
        unit(0xD800 + ((cp - 0x10000) >> 10));
        unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
      } else {
        unit(cp);
      }
    }
  }
  return out;
}

// Plain text for RTF: braces and backslashes escaped, except the paragraph mark \par (followed
// by no letter), which callers write into their texts on purpose.
std::string escape_plain(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\' && text.compare(i, 4, "\\par") == 0 && (i + 4 >= text.size() || !is_alpha(text[i + 4]))) {
      out += "\\par";
      i += 3;
    } else if (c == '\\' || c == '{' || c == '}') {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

bool richtextedit::read_rtf(std::string_view rtf, std::vector<Paragraph>& out) {
  out.assign(1, Paragraph{});
  auto add_text = [&](const std::string& t, bool bold, bool italic) {
    Paragraph& p = out.back();
    if (!p.empty() && !p.back().is_field() && p.back().bold == bold && p.back().italic == italic) {
      p.back().text += t;
    } else {
      p.push_back(Run{t, {}, bold, italic});
    }
  };
  if (rtf.substr(0, 5) != "{\\rtf") {
    for (char c : rtf) {
      if (c == '\n') out.push_back({});
      else if (c != '\r') add_text(std::string(1, c), false, false);
    }
    return true;
  }
  struct Group {
    bool skip = false, bold = false, italic = false, field = false, inst = false;
    int uc = 1;
    std::string* instruction = nullptr;
  };
  std::vector<Group> groups{Group{}};
  std::deque<std::string> instructions;  // groups point into it; a deque keeps them valid
  int pending_skip = 0;
  std::uint32_t high_surrogate = 0;
  bool star = false;
  auto emit = [&](const std::string& t) {
    Group& g = groups.back();
    if (g.inst && g.instruction) {
      *g.instruction += t;
      return;
    }
    if (!g.skip) add_text(t, g.bold, g.italic);
  };
  const std::size_t n = rtf.size();
  for (std::size_t i = 0; i < n;) {
    const char c = rtf[i];
    if (c == '{') {
      groups.push_back(groups.back());
      groups.back().field = false;
      star = false;
      ++i;
      continue;
    }
    if (c == '}') {
      if (groups.size() == 1) return false;
      const Group closed = groups.back();
      groups.pop_back();
      if (closed.field && closed.instruction && !groups.back().skip) {
        const std::string name = field_name(*closed.instruction);
        if (!name.empty()) out.back().push_back(Run{{}, name, closed.bold, closed.italic});
      }
      ++i;
      continue;
    }
    if (c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    if (c != '\\') {
      const auto ch = rt::utf8_decode(rtf, i);
      if (pending_skip > 0) --pending_skip;
      else emit(std::string(rtf.substr(i, ch.size)));
      i += ch.size;
      continue;
    }
    if (i + 1 >= n) break;
    const char d = rtf[i + 1];
    if (!is_alpha(d)) {
      i += 2;
      if (d == '\'') {
        const int h1 = i < n ? hex(rtf[i]) : -1, h2 = i + 1 < n ? hex(rtf[i + 1]) : -1;
        if (h1 >= 0 && h2 >= 0) {
          i += 2;
          const char byte = static_cast<char>(h1 * 16 + h2);
          if (pending_skip > 0) --pending_skip;
          else emit(platform::win::cp1252_to_utf8(std::string_view(&byte, 1)));
        }
      } else if (d == '*') {
        star = true;
      } else if (d == '\\' || d == '{' || d == '}') {
        if (pending_skip > 0) --pending_skip;
        else emit(std::string(1, d));
      } else if (d == '~') {
        emit("\xC2\xA0");
      }
      continue;
    }
    std::size_t j = i + 1;
    while (j < n && is_alpha(rtf[j])) ++j;
    const std::string word(rtf.substr(i + 1, j - i - 1));
    bool has_param = false, negative = false;
    long param = 0;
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
    if (j < n && rtf[j] == ' ') ++j;
    i = j;
    Group& g = groups.back();
    if (word == "field") {
      g.field = true;
      instructions.emplace_back();
      g.instruction = &instructions.back();
      star = false;
      continue;
    }
    if (word == "fldinst") {
      g.inst = true;
      star = false;
      continue;
    }
    if (star || skipped_destination(word)) {
      g.skip = true;
      g.inst = false;
      star = false;
      continue;
    }
    if (word == "par" || word == "line") {
      if (!g.skip && !g.inst) out.push_back({});
    } else if (word == "tab") {
      emit("\t");
    } else if (word == "b") {
      g.bold = !has_param || param != 0;
    } else if (word == "i") {
      g.italic = !has_param || param != 0;
    } else if (word == "plain") {
      g.bold = g.italic = false;
    } else if (word == "uc" && has_param) {
      g.uc = static_cast<int>(param);
    } else if (word == "u" && has_param) {
      const auto unit = static_cast<std::uint32_t>(param < 0 ? param + 65536 : param);
      pending_skip = g.uc;
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        high_surrogate = unit;  // the character follows in the next \u
        continue;
      }
      std::uint32_t cp = unit;
      if (unit >= 0xDC00 && unit <= 0xDFFF) cp = high_surrogate ? 0x10000 + ((high_surrogate - 0xD800) << 10) + (unit - 0xDC00) : 0xFFFD;
      high_surrogate = 0;
      std::string t;
      rt::utf8_append(t, cp);
      emit(t);
    }
  }
  return groups.size() == 1;
}

std::string richtextedit::to_html(std::string_view rtf) {
  std::vector<Paragraph> doc;
  read_rtf(rtf, doc);
  std::string out;
  for (std::size_t l = 0; l < doc.size(); ++l) {
    if (l > 0) out += "<br>";
    for (const Run& r : doc[l]) {
      std::string body = r.is_field() ? "<span class=\"if\" id=\"" + html::escape(r.field) + "\">" +
                                            html::escape(r.field) + "</span>"
                                      : html::escape(r.text);
      if (r.italic) body = "<i>" + body + "</i>";
      if (r.bold) body = "<b>" + body + "</b>";
      out += body;
    }
  }
  return out;
}

richtextedit::richtextedit() { Clear(); }

void richtextedit::Clear() {
  for (auto& band : bands_) band.assign(1, Paragraph{});
  line_ = column_ = 1;
}

void richtextedit::Position(std::int32_t& line, std::int32_t& column) const {
  line = line_;
  column = column_;
}

std::int32_t richtextedit::length(const Paragraph& p) {
  std::int32_t n = 0;
  for (const Run& r : p) n += r.is_field() ? 1 : static_cast<std::int32_t>(rt::len(r.text));
  return n;
}

void richtextedit::merge(Paragraph& p) {
  Paragraph out;
  for (Run& r : p) {
    if (!r.is_field() && r.text.empty()) continue;
    if (!out.empty() && !r.is_field() && !out.back().is_field() && out.back().bold == r.bold &&
        out.back().italic == r.italic) {
      out.back().text += r.text;
    } else {
      out.push_back(std::move(r));
    }
  }
  p = std::move(out);
}

std::size_t richtextedit::split_at(Paragraph& p, std::int32_t column) {
  std::int32_t at = 1;
  for (std::size_t k = 0; k < p.size(); ++k) {
    if (at == column) return k;
    const std::int32_t len = p[k].is_field() ? 1 : static_cast<std::int32_t>(rt::len(p[k].text));
    if (column < at + len) {
      Run tail = p[k];
      const std::int64_t cut = column - at;
      tail.text = rt::mid(p[k].text, cut + 1);
      p[k].text = rt::left(p[k].text, cut);
      p.insert(p.begin() + static_cast<long>(k) + 1, tail);
      return k + 1;
    }
    at += len;
  }
  return p.size();
}

std::int32_t richtextedit::SelectText(std::int32_t line, std::int32_t column, std::int32_t line_length,
                                      std::int32_t column_length) {
  auto& doc = bands_[index(rte_band::detail)];
  if (line_length != 0 || column_length != 0) return -1;
  if (line < 1 || line > static_cast<std::int32_t>(doc.size())) return -1;
  if (column < 1 || column > length(doc[static_cast<std::size_t>(line - 1)]) + 1) return -1;
  line_ = line;
  column_ = column;
  return 1;
}

std::int32_t richtextedit::InputFieldInsert(const std::string& name) {
  if (name.empty()) return -1;
  auto& p = bands_[index(rte_band::detail)][static_cast<std::size_t>(line_ - 1)];
  std::size_t k = split_at(p, column_);
  if (k < p.size() && p[k].is_field()) {
    ++k;  // the field at the insertion point is selected: the new one goes after it
    ++column_;
  }
  p.insert(p.begin() + static_cast<long>(k), Run{{}, name, false, false});
  ++column_;
  merge(p);
  return 1;
}

std::string richtextedit::InputFieldCurrentName() const {
  const auto& p = bands_[index(rte_band::detail)][static_cast<std::size_t>(line_ - 1)];
  std::int32_t at = 1;
  for (const Run& r : p) {
    if (at == column_ && r.is_field()) return r.field;
    if (at > column_) break;
    at += r.is_field() ? 1 : static_cast<std::int32_t>(rt::len(r.text));
  }
  return {};
}

std::int32_t richtextedit::InputFieldDeleteCurrent() {
  auto& p = bands_[index(rte_band::detail)][static_cast<std::size_t>(line_ - 1)];
  const std::size_t k = split_at(p, column_);
  if (k >= p.size() || !p[k].is_field()) {
    merge(p);
    return -1;
  }
  p.erase(p.begin() + static_cast<long>(k));
  merge(p);
  return 1;
}

std::int32_t richtextedit::PasteRTF(std::string_view rtf) { return PasteRTF(rtf, rte_band::detail); }

std::int32_t richtextedit::PasteRTF(std::string_view rtf, rte_band band) {
  std::vector<Paragraph> pasted;
  if (!read_rtf(rtf, pasted)) return -1;
  std::int32_t count = 0;
  for (const auto& p : pasted) count += length(p);
  count += static_cast<std::int32_t>(pasted.size()) - 1;
  auto& doc = bands_[index(band)];
  if (band != rte_band::detail) {
    Paragraph& last = doc.back();
    last.insert(last.end(), pasted[0].begin(), pasted[0].end());
    merge(last);
    for (std::size_t k = 1; k < pasted.size(); ++k) doc.push_back(pasted[k]);
    return count;
  }
  const auto li = static_cast<std::size_t>(line_ - 1);
  Paragraph& p = doc[li];
  const std::size_t k = split_at(p, column_);
  Paragraph tail(p.begin() + static_cast<long>(k), p.end());
  p.erase(p.begin() + static_cast<long>(k), p.end());
  p.insert(p.end(), pasted[0].begin(), pasted[0].end());
  if (pasted.size() == 1) {
    column_ += length(pasted[0]);
    p.insert(p.end(), tail.begin(), tail.end());
    merge(p);
    return count;
  }
  merge(p);
  for (std::size_t j = 1; j < pasted.size(); ++j) doc.insert(doc.begin() + static_cast<long>(li + j), pasted[j]);
  Paragraph& last = doc[li + pasted.size() - 1];
  column_ = length(last) + 1;
  last.insert(last.end(), tail.begin(), tail.end());
  merge(last);
  line_ += static_cast<std::int32_t>(pasted.size()) - 1;
  return count;
}

std::string richtextedit::InputFieldLocate(const std::string& location, const std::string& name) {
  struct Hit {
    std::int32_t line, column;
  };
  std::vector<Hit> hits;
  const auto& doc = bands_[index(rte_band::detail)];
  const std::string wanted = rt::lower(name);
  for (std::size_t l = 0; l < doc.size(); ++l) {
    std::int32_t at = 1;
    for (const Run& r : doc[l]) {
      if (r.is_field() && (wanted.empty() || rt::lower(r.field) == wanted))
        hits.push_back({static_cast<std::int32_t>(l + 1), at});
      at += r.is_field() ? 1 : static_cast<std::int32_t>(rt::len(r.text));
    }
  }
  const Hit* found = nullptr;
  auto before = [&](const Hit& h) { return h.line < line_ || (h.line == line_ && h.column < column_); };
  auto after = [&](const Hit& h) { return h.line > line_ || (h.line == line_ && h.column > column_); };
  if (location == "First!") {
    if (!hits.empty()) found = &hits.front();
  } else if (location == "Last!") {
    if (!hits.empty()) found = &hits.back();
  } else if (location == "Next!") {
    for (const Hit& h : hits)
      if (after(h)) { found = &h; break; }
  } else if (location == "Prior!") {
    for (auto it = hits.rbegin(); it != hits.rend(); ++it)
      if (before(*it)) { found = &*it; break; }
  }
  if (!found) return {};
  line_ = found->line;
  column_ = found->column;
  return InputFieldCurrentName();
}

std::string richtextedit::CopyRTF() const {
  std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs20 ";
  const auto& doc = bands_[index(rte_band::detail)];
  for (std::size_t l = 0; l < doc.size(); ++l) {
    if (l > 0) out += "\\par\n";
    for (const Run& r : doc[l]) {
      std::string body;
      if (r.is_field()) {
        body = "{\\field{\\*\\fldinst { MERGEFIELD " + escape_rtf(r.field) + " }}{\\fldrslt {" +
               escape_rtf("«" + r.field + "»") + "}}}";
      } else {
        body = escape_rtf(r.text);
      }
      if (r.bold || r.italic) body = std::string("{") + (r.bold ? "\\b" : "") + (r.italic ? "\\i" : "") + " " + body + "}";
      out += body;
    }
  }
  out += "\\par\n}";
  return out;
}

std::string richtextedit::text(rte_band band) const {
  std::string out;
  const auto& doc = bands_[index(band)];
  for (std::size_t l = 0; l < doc.size(); ++l) {
    if (l > 0) out += "\n";
    for (const Run& r : doc[l]) out += r.is_field() ? "{" + r.field + "}" : r.text;
  }
  return out;
}

void f_pastertf(richtextedit& p_rte, const std::string& p_stexto, rte_band p_banda, bool p_bredraw, bool p_bnoband) {
  if (!p_bredraw) p_rte.SetRedraw(false);
  std::int32_t line = 0, column = 0;
  p_rte.Position(line, column);
  p_rte.InputFieldInsert("c_posic");
  p_rte.SelectText(line, column, 0, 0);
  if (p_rte.InputFieldCurrentName() == "pp") p_rte.InputFieldDeleteCurrent();
  // The paste's answer is not checked: the marker is removed and redraw restored either way.
  if (p_bnoband) p_rte.PasteRTF(p_stexto);
  else p_rte.PasteRTF(p_stexto, p_banda);
  p_rte.InputFieldLocate("First!", "c_posic");
  p_rte.InputFieldDeleteCurrent();
  if (!p_bredraw) p_rte.SetRedraw(true);
}

void f_replacetext(richtextedit& p_rte, const std::string& p_stexto, bool p_bparag) {
  if (p_stexto.empty()) {
    p_rte.Clear();
  } else {
    std::string text = p_stexto;
    const bool rich = text.rfind("{\\rtf", 0) == 0;
    // Plain text is text: its backslashes and braces are written as RTF escapes, never read as
    // control words or groups.
    if (!rich) text = escape_plain(text);
    text = f_replace(text, "\r\n", 1, " \\par ", true);
    text = f_replace(text, "\r", 1, "", true);
    text = f_replace(text, "\n", 1, "", true);
    text = f_replace(text, "\t", 1, "   ", true);
    const std::string doubled = "\\par \\par ";
    while (text.size() >= doubled.size() && text.compare(text.size() - doubled.size(), doubled.size(), doubled) == 0)
      text.erase(text.size() - 5);
    if (!rich) text = "{\\rtf\\ansi " + text + "}";
    f_pastertf(p_rte, text, rte_band::detail, true, true);
  }
  if (p_bparag) f_pastertf(p_rte, "{\\rtf\\ansi \\par}", rte_band::detail, true, true);
}

}  // namespace quorin
