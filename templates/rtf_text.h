// Reading the subset of RTF the system's templates use into paragraphs of plain text: groups,
// \par and \line, \tab, \'hh (Windows-1252), \uN with its \ucN fallback, the escaped \\ \{ \},
// and the destinations that hold no body text (font and colour tables, style sheets, document
// information, pictures, \* groups) skipped. Formatting is not kept. Not an RTF writer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorin::rtf {

// The body text of the rich text as UTF-8, one item per paragraph (the text after the last \par
// is the last item, empty when the text ends with \par). Text that does not begin with "{\rtf"
// is read as plain text, one paragraph per line.
std::vector<std::string> paragraphs(std::string_view rtf);

// The rich text as HTML: each paragraph's text escaped for HTML, paragraphs joined with "<br>".
std::string to_html(std::string_view rtf);

}  // namespace quorin::rtf
