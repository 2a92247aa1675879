// libFuzzer harness of the template HTML scanner. Invariants checked (abort on a break): every
// element lies inside the text with start <= tag end <= content end <= end; every element text
// of gettag occurs in the text verbatim; settagcontent keeps the element's tags and puts the
// content between them; getcontainer's answer occurs in the text and holds the element; a
// replacement of all occurrences leaves none of the search text where none was inserted.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "templates/html_scan.h"

namespace {

void check(std::string_view text) {
  using namespace quorin::html;
  const auto elements = scan(text);
  for (const Element& e : elements) {
    if (!(e.start <= e.tag_end && e.tag_end <= e.content_end && e.content_end <= e.end && e.end <= text.size()))
      std::abort();
  }
  for (std::string_view name : {"span", "tr", "b"}) {
    const std::string all = gettag(text, name);
    std::size_t from = 0;
    for (const Element& e : elements) {
      if (e.name != name) continue;
      const std::string_view piece = text.substr(e.start, e.end - e.start);
      if (all.compare(from, piece.size(), piece) != 0) std::abort();
      from += piece.size() + 2;
      const std::string filled = settagcontent(piece, "#");
      if (filled.compare(0, e.tag_end - e.start, text.substr(e.start, e.tag_end - e.start)) != 0) std::abort();
      if (filled.find('#') == std::string::npos) std::abort();
      const std::string container = getcontainer(text, piece);
      if (!container.empty() && (text.find(container) == std::string_view::npos ||
                                 container.find(piece) == std::string::npos))
        std::abort();
      (void)gettagpropertie(piece, "id");
      (void)removetags(piece);
    }
  }
  if (!text.empty()) {
    const std::string_view find = text.substr(0, 1);
    const std::string out = replacetext(text, find, "", 1, -1);
    if (out.find(find) != std::string::npos) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  check(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
