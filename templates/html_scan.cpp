// The template HTML scanner. See html_scan.h.
#include "templates/html_scan.h"

#include <algorithm>
#include <array>

namespace quorin::html {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Byte offset of character `index` (0-based) of UTF-8 text; the size when past the end. A byte
// that does not continue a sequence starts a character.
std::size_t char_offset(std::string_view s, std::int64_t index) {
  std::size_t i = 0;
  for (std::int64_t k = 0; k < index && i < s.size(); ++k) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  }
  return i;
}

char to_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = to_lower(c);
  return out;
}

bool is_void(std::string_view name) {
  static constexpr std::array<std::string_view, 16> voids = {
      "area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param", "source",
      "track", "wbr", "basefont", "frame"};
  return std::find(voids.begin(), voids.end(), name) != voids.end();
}

struct Tag {
  bool end_tag = false;
  bool self_closing = false;
  std::string name;
  std::size_t start = 0, stop = 0;  // [start, stop) of the whole tag
};

// The tag at text[i] == '<', or false when what follows is not a tag (a lone '<' is text).
// Comments, doctype and processing instructions come back as tags without a name.
bool read_tag(std::string_view text, std::size_t i, Tag& tag) {
  const std::size_t n = text.size();
  tag = Tag{};
  tag.start = i;
  if (i + 1 >= n) return false;
  if (text.compare(i, 4, "<!--") == 0) {
    const auto close = text.find("-->", i + 4);
    tag.stop = close == std::string_view::npos ? n : close + 3;
    return true;
  }
  if (text[i + 1] == '!' || text[i + 1] == '?') {
    const auto close = text.find('>', i + 2);
    tag.stop = close == std::string_view::npos ? n : close + 1;
    return true;
  }
  std::size_t j = i + 1;
  if (text[j] == '/') {
    tag.end_tag = true;
    ++j;
  }
  if (j >= n || !is_alpha(text[j])) return false;
  const std::size_t name_start = j;
  while (j < n && !is_space(text[j]) && text[j] != '/' && text[j] != '>') ++j;
  tag.name = lower_ascii(text.substr(name_start, j - name_start));
  // Attributes: a quoted value may hold '>' and '/'.
  while (j < n && text[j] != '>') {
    const char c = text[j];
    if (c == '"' || c == '\'') {
      const auto close = text.find(c, j + 1);
      j = close == std::string_view::npos ? n : close + 1;
      continue;
    }
    if (c == '/' && j + 1 < n && text[j + 1] == '>') tag.self_closing = true;
    ++j;
  }
  tag.stop = j < n ? j + 1 : n;
  return true;
}

struct Attribute {
  std::string name;
  std::string value;
};

std::vector<Attribute> attributes_of(std::string_view text) {
  std::vector<Attribute> out;
  Tag tag;
  std::size_t i = 0;
  while (i < text.size() && text[i] != '<') ++i;
  if (i >= text.size() || !read_tag(text, i, tag) || tag.name.empty() || tag.end_tag) return out;
  std::size_t j = i + 1 + tag.name.size();
  const std::size_t stop = tag.stop > 0 && text[tag.stop - 1] == '>' ? tag.stop - 1 : tag.stop;
  while (j < stop) {
    while (j < stop && (is_space(text[j]) || text[j] == '/')) ++j;
    if (j >= stop) break;
    const std::size_t ns = j;
    while (j < stop && !is_space(text[j]) && text[j] != '=' && text[j] != '/' ) ++j;
    if (j == ns) {  // a stray '='
      ++j;
      continue;
    }
    Attribute a{lower_ascii(text.substr(ns, j - ns)), {}};
    while (j < stop && is_space(text[j])) ++j;
    if (j < stop && text[j] == '=') {
      ++j;
      while (j < stop && is_space(text[j])) ++j;
      if (j < stop && (text[j] == '"' || text[j] == '\'')) {
        const char q = text[j];
        const auto close = text.find(q, j + 1);
        const std::size_t e = close == std::string_view::npos || close > stop ? stop : close;
        a.value = std::string(text.substr(j + 1, e - j - 1));
        j = e < stop ? e + 1 : stop;
      } else {
        const std::size_t vs = j;
        while (j < stop && !is_space(text[j])) ++j;
        a.value = std::string(text.substr(vs, j - vs));
      }
    }
    out.push_back(std::move(a));
  }
  return out;
}

}  // namespace

std::vector<Element> scan(std::string_view text) {
  std::vector<Element> elements;
  std::vector<std::size_t> open;  // indexes into elements
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const auto lt = text.find('<', i);
    if (lt == std::string_view::npos) break;
    Tag tag;
    if (!read_tag(text, lt, tag)) {
      i = lt + 1;
      continue;
    }
    i = tag.stop;
    if (tag.name.empty()) continue;  // comment, doctype
    if (!tag.end_tag) {
      Element e{tag.name, tag.start, tag.stop, tag.stop, tag.stop, static_cast<int>(open.size())};
      const bool raw = tag.name == "script" || tag.name == "style";
      if (tag.self_closing || is_void(tag.name)) {
        elements.push_back(std::move(e));
        continue;
      }
      elements.push_back(std::move(e));
      if (raw) {
        // Raw text up to its own end tag: no markup inside counts.
        const std::string close = "</" + tag.name;
        std::size_t k = tag.stop;
        for (;;) {
          k = text.find("</", k);
          if (k == std::string_view::npos || lower_ascii(text.substr(k, close.size())) == close) break;
          k += 2;
        }
        Element& r = elements.back();
        if (k == std::string_view::npos) {
          r.content_end = r.end = n;
          i = n;
        } else {
          Tag end;
          read_tag(text, k, end);
          r.content_end = k;
          r.end = end.stop;
          i = end.stop;
        }
        continue;
      }
      open.push_back(elements.size() - 1);
      continue;
    }
    // An end tag closes its element and every element opened inside it; one without an open
    // element of its name is ignored.
    auto match = std::find_if(open.rbegin(), open.rend(), [&](std::size_t k) { return elements[k].name == tag.name; });
    if (match == open.rend()) continue;
    const std::size_t keep = static_cast<std::size_t>(open.rend() - match) - 1;
    for (std::size_t k = open.size(); k-- > keep + 1;) {
      elements[open[k]].content_end = elements[open[k]].end = tag.start;
    }
    elements[open[keep]].content_end = tag.start;
    elements[open[keep]].end = tag.stop;
    open.resize(keep);
  }
  for (std::size_t k : open) elements[k].content_end = elements[k].end = n;
  return elements;
}

std::string gettag(std::string_view text, std::string_view name) {
  const std::string wanted = lower_ascii(name);
  std::string out;
  bool first = true;
  for (const Element& e : scan(text)) {
    if (e.name != wanted) continue;
    if (!first) out += "\r\n";
    first = false;
    out.append(text.substr(e.start, e.end - e.start));
  }
  return out;
}

std::string gettagpropertie(std::string_view element, std::string_view attribute) {
  const std::string wanted = lower_ascii(attribute);
  for (const Attribute& a : attributes_of(element))
    if (a.name == wanted) return a.value;
  return {};
}

std::string removetags(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const auto lt = text.find('<', i);
    if (lt == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, lt - i));
    Tag tag;
    if (read_tag(text, lt, tag)) {
      i = tag.stop;
    } else {
      out += '<';
      i = lt + 1;
    }
  }
  return out;
}

std::string settagcontent(std::string_view element, std::string_view content) {
  const auto elements = scan(element);
  if (elements.empty() || elements.front().start != 0) return std::string(element);
  const Element& e = elements.front();
  std::string out(element.substr(0, e.tag_end));
  out.append(content);
  out.append(element.substr(std::max(e.content_end, e.tag_end)));
  return out;
}

std::string getcontainer(std::string_view text, std::string_view element) {
  if (element.empty()) return {};
  const auto at = text.find(element);
  if (at == std::string_view::npos) return {};
  const std::size_t stop = at + element.size();
  const auto elements = scan(text);
  const Element* nearest = nullptr;
  const Element* row = nullptr;
  for (const Element& e : elements) {
    if (e.start > at) break;
    const bool encloses = e.start < at && e.end >= stop && e.tag_end <= at;
    if (!encloses) continue;
    if (!nearest || e.start >= nearest->start) nearest = &e;
    if (e.name == "tr" && (!row || e.start >= row->start)) row = &e;
  }
  const Element* chosen = row ? row : nearest;
  return chosen ? std::string(text.substr(chosen->start, chosen->end - chosen->start)) : std::string();
}

std::string replacetext(std::string_view text, std::string_view find, std::string_view with,
                        std::int64_t start, std::int64_t count) {
  if (find.empty() || count == 0) return std::string(text);
  std::size_t from = char_offset(text, std::max<std::int64_t>(start, 1) - 1);
  std::string out(text.substr(0, std::min(from, text.size())));
  std::int64_t done = 0;
  while (from <= text.size()) {
    const auto hit = text.find(find, from);
    if (hit == std::string_view::npos || (count > 0 && done >= count)) break;
    out.append(text.substr(from, hit - from));
    out.append(with);
    from = hit + find.size();
    ++done;
  }
  if (from < text.size()) out.append(text.substr(from));
  return out;
}

std::string escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace quorin::html
