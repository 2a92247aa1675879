// The two kinds of ASP collection: Contents (Session and Application values, one VARIANT per key,
// setting a key replaces its value) and RequestCollection (Form, QueryString, ServerVariables:
// text values, a key may repeat and its values read joined with ", "). Both keep insertion order,
// index from 1 and find keys ignoring letter case (keys.h); a key keeps the spelling it was first
// given. Their automation faces are in dispatch_objects.h.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/variant.h"

namespace platform::asp {

class Contents {
 public:
  // Null when the key is absent.
  const automation::Variant* find(std::string_view key) const;
  // The value, VT_EMPTY when absent (as ASP gives Empty).
  automation::Variant get(std::string_view key) const;
  // The value as text; nullopt when absent, VT_NULL or not convertible.
  std::optional<std::string> text(std::string_view key) const;
  void set(std::string_view key, automation::Variant value);
  void set_text(std::string_view key, std::string_view value) {
    set(key, automation::Variant::string(value));
  }
  void remove(std::string_view key);
  void remove_all() { items_.clear(); }
  std::size_t count() const { return items_.size(); }
  // 1-based; nullopt outside 1..count().
  std::optional<std::string> key(std::size_t index) const;
  const automation::Variant* at(std::size_t index) const;

 private:
  struct Item {
    std::string key;
    std::string folded;
    automation::Variant value;
  };
  std::vector<Item> items_;
};

class RequestCollection {
 public:
  // Adds one value; a key given again gets a further value.
  void add(std::string_view key, std::string_view value);
  // Replaces every value of the key by this one.
  void set(std::string_view key, std::string_view value);
  // The values joined with ", "; nullopt when the key is absent.
  std::optional<std::string> get(std::string_view key) const;
  // As get, "" when absent.
  std::string text(std::string_view key) const { return get(key).value_or(""); }
  const std::vector<std::string>* values(std::string_view key) const;
  std::size_t count() const { return items_.size(); }
  // 1-based; nullopt outside 1..count().
  std::optional<std::string> key(std::size_t index) const;
  std::optional<std::string> item(std::size_t index) const;

 private:
  struct Item {
    std::string key;
    std::string folded;
    std::vector<std::string> values;
  };
  Item* find(std::string_view key);
  const Item* find(std::string_view key) const;
  static std::string join(const std::vector<std::string>& values);
  std::vector<Item> items_;
};

}  // namespace platform::asp
