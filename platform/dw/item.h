// Row and item status and buffer names of the DataWindow engine, shared by the DataStore, the
// expression language (IsRowNew, IsRowModified) and the layers that turn them into texts.
// Not for the row storage itself: that is datastore.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::dw {

// Values as the engine numbers them.
enum class ItemStatus : int {
  NotModified = 0,
  DataModified = 1,
  New = 2,          // rows only
  NewModified = 3,  // rows only
};

enum class Buffer : int {
  Primary = 1,
  Delete = 2,
  Filter = 3,
};

// "NotModified!", "DataModified!", "New!", "NewModified!".
std::string_view status_name(ItemStatus s);
// Any letter case, with or without the trailing "!"; nullopt for anything else.
std::optional<ItemStatus> status_from_name(std::string_view name);

// "Primary!", "Delete!", "Filter!".
std::string_view buffer_name(Buffer b);
// Any letter case, with or without the trailing "!"; nullopt for anything else.
std::optional<Buffer> buffer_from_name(std::string_view name);

}  // namespace platform::dw
