// Reading XML text from outside with libxml2, safely: no network access, no external DTD loaded,
// no entity expanded, and a document whose DOCTYPE declares an entity refused outright (the
// parser stops at the declaration), so that neither an external entity (XXE) nor nested internal
// ones (billion laughs) are ever looked at. The text is read as the process holds it, UTF-8,
// whatever its declaration names. Internal to the DataWindow engine's import and export; not a
// general XML API.
#pragma once

#include <libxml/tree.h>

#include <memory>
#include <string>
#include <string_view>

namespace platform::dw::xml {

struct DocDeleter {
  void operator()(xmlDoc* doc) const;
};
using DocPtr = std::unique_ptr<xmlDoc, DocDeleter>;

struct ReadResult {
  DocPtr doc;          // null on failure
  std::string error;   // why, when doc is null
};

ReadResult read(std::string_view text);

// Element helpers over libxml2's tree (names compared without regard to case where noted).
std::string name_of(const xmlNode* node);
std::string text_of(const xmlNode* node);  // the concatenated text below the node
// The attribute's value, or nullopt-like empty with found=false.
bool attribute(const xmlNode* node, const char* name, std::string& value);
bool is_element(const xmlNode* node);
// The value of one attribute node.
std::string value_of(const xmlAttr* attribute);

}  // namespace platform::dw::xml
