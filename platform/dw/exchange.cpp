// The save-as type names and the text forms shared by import and export (see exchange.h).
#include "platform/dw/exchange.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <utility>

#include "platform/dw/syntax.h"
#include "platform/runtime/strings.h"

namespace platform::dw {

namespace {

constexpr std::array<std::pair<SaveAsType, std::string_view>, 19> type_names{{
    {SaveAsType::Clipboard, "Clipboard!"}, {SaveAsType::CSV, "CSV!"},
    {SaveAsType::DBase2, "dBASE2!"},       {SaveAsType::DBase3, "dBASE3!"},
    {SaveAsType::DIF, "DIF!"},             {SaveAsType::Excel, "Excel!"},
    {SaveAsType::Excel5, "Excel5!"},       {SaveAsType::Excel8, "Excel8!"},
    {SaveAsType::HTMLTable, "HTMLTable!"}, {SaveAsType::PDF, "PDF!"},
    {SaveAsType::PSReport, "PSReport!"},   {SaveAsType::SQLInsert, "SQLInsert!"},
    {SaveAsType::SYLK, "SYLK!"},           {SaveAsType::Text, "Text!"},
    {SaveAsType::WKS, "WKS!"},             {SaveAsType::WK1, "WK1!"},
    {SaveAsType::WMF, "WMF!"},             {SaveAsType::XML, "XML!"},
    {SaveAsType::XSLFO, "XSLFO!"},
}};

bool xml_char_allowed(std::uint32_t cp) {
  if (cp == 0x9 || cp == 0xA || cp == 0xD) return true;
  if (cp < 0x20) return false;
  if (cp >= 0xD800 && cp <= 0xDFFF) return false;
  return cp != 0xFFFE && cp != 0xFFFF;
}

void append_utf16(std::string& out, std::uint32_t cp, bool little_endian) {
  const auto unit = [&](std::uint32_t u) {
    const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>((u >> 8) & 0xFF);
    if (little_endian) { out += lo; out += hi; }
    else { out += hi; out += lo; }
  };
  if (cp >= 0x10000) {
    cp -= 0x10000;
    unit(0xD800 + (cp >> 10));
    unit(0xDC00 + (cp & 0x3FF));
  } else {
    unit(cp);
  }
}

}  // namespace

std::string_view saveas_type_name(SaveAsType type) {
  for (const auto& [t, name] : type_names)
    if (t == type) return name;
  return {};
}

std::optional<SaveAsType> saveas_type_from_name(std::string_view name) {
  if (!name.empty() && name.back() == '!') name.remove_suffix(1);
  for (const auto& [t, text] : type_names)
    if (iequals(name, text.substr(0, text.size() - 1))) return t;
  return std::nullopt;
}

void append_xml_escaped(std::string& out, std::string_view text, bool latin1, bool attribute) {
  for (std::size_t i = 0; i < text.size();) {
    const rt::Utf8Char c = rt::utf8_decode(text, i);
    i += c.size;
    const std::uint32_t cp = c.valid && xml_char_allowed(c.cp) ? c.cp : 0xFFFD;
    switch (cp) {
      case '&': out += "&amp;"; continue;
      case '<': out += "&lt;"; continue;
      case '>': out += "&gt;"; continue;
      case '"': out += "&quot;"; continue;
      case '\'': out += "&apos;"; continue;
      case '\r': out += "&#13;"; continue;  // a parser turns a raw CR LF into LF
      case '\n': if (attribute) { out += "&#10;"; continue; } break;
      case '\t': if (attribute) { out += "&#9;"; continue; } break;
      default: break;
    }
    if (latin1 && cp > 0xFF) {
      out += "&#" + std::to_string(cp) + ";";
      continue;
    }
    rt::utf8_append(out, cp);
  }
}

std::optional<std::string> encode_text(std::string_view utf8, std::string_view encoding) {
  const bool latin1 = iequals(encoding, "ISO-8859-1");
  const bool le = iequals(encoding, "UTF-16LE");
  const bool be = iequals(encoding, "UTF-16BE");
  if (iequals(encoding, "UTF-8")) return std::string(utf8);
  if (!latin1 && !le && !be) return std::nullopt;
  std::string out;
  out.reserve(latin1 ? utf8.size() : utf8.size() * 2 + 2);
  if (le) out += "\xFF\xFE";
  if (be) out += "\xFE\xFF";
  for (std::size_t i = 0; i < utf8.size();) {
    const rt::Utf8Char c = rt::utf8_decode(utf8, i);
    i += c.size;
    const std::uint32_t cp = c.valid ? c.cp : 0xFFFD;
    if (latin1) out += cp <= 0xFF ? static_cast<char>(cp) : '?';
    else append_utf16(out, cp, le);
  }
  return out;
}

std::string canonical_encoding(std::string_view name) {
  std::string n;
  for (char ch : name)
    if (ch != '-' && ch != '_' && ch != ' ') n += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  if (n == "ISO88591" || n == "LATIN1" || n == "L1") return "ISO-8859-1";
  if (n == "UTF8") return "UTF-8";
  if (n == "UTF16LE" || n == "UTF16" || n == "UNICODE") return "UTF-16LE";
  if (n == "UTF16BE") return "UTF-16BE";
  return {};
}

bool needs_decoding(std::string_view bytes) {
  return bytes.starts_with("\xEF\xBB\xBF") || bytes.starts_with("\xFF\xFE") ||
         bytes.starts_with("\xFE\xFF") || !rt::utf8_valid(bytes);
}

std::string decoded_text(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
    const bool le = bytes[0] == '\xFF';
    const auto unit = [&](std::size_t k) -> std::uint32_t {
      const auto a = static_cast<unsigned char>(bytes[k]), b = static_cast<unsigned char>(bytes[k + 1]);
      return le ? (a | (b << 8)) : ((a << 8) | b);
    };
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
      std::uint32_t cp = unit(i);
      if (cp >= 0xD800 && cp <= 0xDBFF && i + 3 < bytes.size()) {
        const std::uint32_t lo = unit(i + 2);
        if (lo >= 0xDC00 && lo <= 0xDFFF) {
          cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          i += 2;
        }
      }
      rt::utf8_append(out, cp >= 0xD800 && cp <= 0xDFFF ? 0xFFFD : cp);
    }
    return out;
  }
  if (!rt::utf8_valid(bytes)) return rt::latin1_to_utf8(bytes);
  return std::string(bytes);
}

std::string csv_field(std::string_view text) {
  const bool quote = text.find_first_of(",\"\r\n") != std::string_view::npos ||
                     (!text.empty() && (text.front() == ' ' || text.back() == ' '));
  if (!quote) return std::string(text);
  std::string out = "\"";
  for (char ch : text) {
    if (ch == '"') out += '"';
    out += ch;
  }
  out += '"';
  return out;
}

std::string sql_literal(const rt::Value& value) {
  if (value.is_null()) return "NULL";
  const auto quoted = [](std::string_view s) {
    std::string out = "'";
    for (char ch : s) {
      if (ch == '\'') out += '\'';
      out += ch;
    }
    out += '\'';
    return out;
  };
  const auto& st = value.storage();
  switch (st.index()) {
    case 5: case 6: {  // real, double: a number only when finite
      const double d = value.to_double();
      return std::isfinite(d) ? value.to_string() : "NULL";
    }
    case 1: case 2: case 3: case 4: case 10:
      return value.to_string();
    case 7: return value.as_boolean() ? "1" : "0";
    case 9: {
      static constexpr char hex[] = "0123456789ABCDEF";
      std::string out = "X'";
      for (std::uint8_t b : value.as_blob()) {
        out += hex[b >> 4];
        out += hex[b & 0xF];
      }
      out += '\'';
      return out;
    }
    default:
      return quoted(value.to_string());
  }
}

std::string html_escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const char ch = text[i];
    const auto byte = static_cast<unsigned char>(ch);
    if (byte >= 0x80) {
      // HTML has no place for the C1 controls, nor a reference that stands for one; like
      // them, a byte that is no UTF-8 becomes U+FFFD.
      const rt::Utf8Char d = rt::utf8_decode(text, i);
      if (d.valid && d.cp > 0x9F) out.append(text.substr(i, d.size));
      else out += "\xEF\xBF\xBD";
      i += d.valid ? d.size : 1;
      continue;
    }
    ++i;
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      case '\t':
      case '\n':
      case '\r': out += ch; break;
      default:
        // Other control characters (NUL, ESC, DEL ...) are invalid in HTML as characters and as
        // references: U+FFFD, as the XML form writes them.
        if (byte < 0x20 || byte == 0x7F) out += "\xEF\xBF\xBD";
        else out += ch;
    }
  }
  return out;
}

std::string export_text(const rt::Value& value) { return value.to_string(); }

}  // namespace platform::dw
