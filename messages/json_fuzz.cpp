// libFuzzer harness of the JSON text layer. The first byte of an input chooses what the rest is:
// 0 a text for the parser, 1 a text for the escaper, 2 a path for the path reader and the lookup
// on a fixed document. Invariants checked (abort on a break, so the fuzzer reports it): the parser
// either refuses with ParseError or gives a tree whose compact form parses again to the same
// compact form; an escaped text is always one valid JSON string that reads back as the text
// (bytes that are no UTF-8 as U+FFFD); paths are refused with PathError or looked up, and a
// lookup fails only with LookupError.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "messages/json_text.h"
#include "platform/runtime/strings.h"

namespace {

using namespace quorin::json;

std::string compact(const Document& doc) {
  std::string out;
  write(doc, doc.root(), out);
  return out;
}

void check_parse(std::string_view text) {
  for (bool any : {false, true}) {
    std::shared_ptr<const Document> doc;
    try {
      doc = Document::parse(text, any);
    } catch (const ParseError& e) {
      if (e.offset() > text.size()) std::abort();
      continue;
    }
    const std::string once = compact(*doc);
    std::shared_ptr<const Document> again;
    try {
      again = Document::parse(once, any);
    } catch (const ParseError&) {
      std::abort();  // what we write must read back
    }
    if (compact(*again) != once) std::abort();
  }
}

// The text with every byte that starts no well-formed UTF-8 sequence replaced by U+FFFD.
std::string sanitized(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto ch = platform::rt::utf8_decode(s, i);
    if (ch.valid)
      out.append(s.data() + i, ch.size);
    else
      out += "\xEF\xBF\xBD";
    i += ch.size;
  }
  return out;
}

void check_escape(std::string_view text) {
  std::string json = "[";
  append_quoted(json, text);
  json += "]";
  std::shared_ptr<const Document> doc;
  try {
    doc = Document::parse(json);
  } catch (const ParseError&) {
    std::abort();
  }
  const Node& root = doc->root();
  if (root.count != 1) std::abort();
  const Node& s = doc->children(root)[0];
  if (s.type != Type::String || s.text != sanitized(text)) std::abort();
}

void check_path(std::string_view path) {
  static const std::shared_ptr<const Document> doc = Document::parse(
      R"({"a":{"b":[10,20,{"c":"x"}]},"s":"ação","n":null,"length":3,"x y":[[]],"0":{"length":{}}})");
  std::vector<PathStep> steps;
  try {
    steps = parse_path(path);
  } catch (const PathError&) {
    return;
  }
  if (steps.empty()) std::abort();
  try {
    const Found f = lookup(*doc, doc->root(), steps);
    if (f.node && f.length) std::abort();
  } catch (const LookupError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: check_parse(rest); break;
    case 1: check_escape(rest); break;
    default: check_path(rest); break;
  }
  return 0;
}
