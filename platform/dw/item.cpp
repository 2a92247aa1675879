// Names of the row and item statuses and of the buffers.
#include "platform/dw/item.h"

#include <cctype>

namespace platform::dw {

namespace {

// Upper-cased, without one trailing "!".
std::string canonical(std::string_view s) {
  if (!s.empty() && s.back() == '!') s.remove_suffix(1);
  std::string out;
  out.reserve(s.size());
  for (char c : s) out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::string_view status_name(ItemStatus s) {
  switch (s) {
    case ItemStatus::NotModified: return "NotModified!";
    case ItemStatus::DataModified: return "DataModified!";
    case ItemStatus::New: return "New!";
    case ItemStatus::NewModified: return "NewModified!";
  }
  return "";
}

std::optional<ItemStatus> status_from_name(std::string_view name) {
  const std::string c = canonical(name);
  if (c == "NOTMODIFIED") return ItemStatus::NotModified;
  if (c == "DATAMODIFIED") return ItemStatus::DataModified;
  if (c == "NEW") return ItemStatus::New;
  if (c == "NEWMODIFIED") return ItemStatus::NewModified;
  return std::nullopt;
}

std::string_view buffer_name(Buffer b) {
  switch (b) {
    case Buffer::Primary: return "Primary!";
    case Buffer::Delete: return "Delete!";
    case Buffer::Filter: return "Filter!";
  }
  return "";
}

std::optional<Buffer> buffer_from_name(std::string_view name) {
  const std::string c = canonical(name);
  if (c == "PRIMARY") return Buffer::Primary;
  if (c == "DELETE") return Buffer::Delete;
  if (c == "FILTER") return Buffer::Filter;
  return std::nullopt;
}

}  // namespace platform::dw
