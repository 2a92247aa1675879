// Translation of the painter form of a SELECT into SQL text (see pbselect.h).
#include "platform/dw/pbselect.h"

#include "platform/dw/syntax.h"

namespace platform::dw {

bool is_pbselect(std::string_view retrieve) {
  std::size_t i = 0;
  while (i < retrieve.size() && (retrieve[i] == ' ' || retrieve[i] == '\t' || retrieve[i] == '\r' || retrieve[i] == '\n')) ++i;
  return retrieve.size() - i >= 8 && iequals(retrieve.substr(i, 8), "pbselect");
}

std::optional<std::string> pbselect_to_sql(std::string_view) { return std::nullopt; }

}  // namespace platform::dw
