// Escaping of values written into generated HTML and JavaScript, one function per place: element
// text, a double-quoted attribute, a JavaScript string literal, and a URL query component. Every
// data value the Web DataWindow writes goes through one of these. Not a sanitiser: a value never
// becomes markup here (html.valueishtml is decided by the generator, not by these functions).
#pragma once

#include <string>
#include <string_view>

namespace platform::dw {

// Element text: & < > " ' CR LF as character references, other control characters (but TAB)
// as U+FFFD; everything else as it is.
void append_html_text(std::string& out, std::string_view s);
// A double-quoted attribute value: the same set (a quote or an apostrophe never ends it).
inline void append_html_attr(std::string& out, std::string_view s) { append_html_text(out, s); }
// The body of a double-quoted JavaScript string: backslash, both quotes, < > & , and every
// control character as \xNN, U+2028 and U+2029 as \u escapes. The result never holds a raw
// quote or comma, so "," and ", never occur inside an escaped value, and never "</script".
void append_js_string(std::string& out, std::string_view s);
// A URL query component (RFC 3986 unreserved characters kept, everything else %XX).
void append_url_component(std::string& out, std::string_view s);

std::string html_text(std::string_view s);
std::string js_string(std::string_view s);  // with the surrounding double quotes

}  // namespace platform::dw
