// A small HTML scanner for the document templates: it finds the elements of a text with their
// exact byte ranges in the source, so an element handed out is the source text verbatim and can be
// searched for and replaced there. It follows the HTML tokenizer where templates need it (quoted
// and unquoted attributes, comments, void elements, raw text of script and style, end tags that
// close the open elements above them, elements left open closed at the end) and builds no tree
// beyond the nesting of elements. Not a validator and not a full HTML5 tree builder: implied end
// tags of p, li or td are not inferred. The helper functions of the HTML class use it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorin::html {

struct Element {
  std::string name;           // lower case
  std::size_t start = 0;      // the '<' of the start tag
  std::size_t tag_end = 0;    // just after the start tag's '>'
  std::size_t content_end = 0;  // where the end tag begins (or where the element was closed)
  std::size_t end = 0;        // just after the end tag (== content_end without one)
  int depth = 0;              // open ancestors when it started
};

// Every element of the text, in order of their start tags.
std::vector<Element> scan(std::string_view text);

// Every element of that name (letter case ignored), each as its exact source text, in document
// order, separated by CR LF.
std::string gettag(std::string_view text, std::string_view name);
// The value of that attribute (letter case ignored) of the first start tag of the text; "" when
// it is absent or has no value. Quoted values come without their quotes, entities as written.
std::string gettagpropertie(std::string_view element, std::string_view attribute);
// The text with every tag and comment removed.
std::string removetags(std::string_view text);
// The element that begins the text with its content replaced by `content` (its start tag and end
// tag kept as written); the text unchanged when it does not begin with an element.
std::string settagcontent(std::string_view element, std::string_view content);
// The exact source text of the element that contains the first occurrence of `element` in
// `text`: the nearest enclosing table row (tr) when there is one, else the nearest enclosing
// element; "" when `element` does not occur or nothing encloses it.
std::string getcontainer(std::string_view text, std::string_view element);
// Occurrences of `find` at or after character `start` (1-based; below 1 counts as 1) replaced
// left to right, at most `count` of them (-1 or below: all); text inserted is never searched
// again. An empty `find` changes nothing.
std::string replacetext(std::string_view text, std::string_view find, std::string_view with,
                        std::int64_t start, std::int64_t count);
// The text with & < > " and ' written as entities.
std::string escape(std::string_view text);

}  // namespace quorin::html
