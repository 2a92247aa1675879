// Ordered, case-insensitive collections of the ASP objects.
#include "platform/asp/collections.h"

#include "platform/asp/keys.h"
#include "platform/automation/coerce.h"

namespace platform::asp {

using automation::Variant;

const Variant* Contents::find(std::string_view key) const {
  const std::string f = fold_key(key);
  for (const Item& i : items_)
    if (i.folded == f) return &i.value;
  return nullptr;
}

Variant Contents::get(std::string_view key) const {
  const Variant* v = find(key);
  return v ? *v : Variant();
}

std::optional<std::string> Contents::text(std::string_view key) const {
  const Variant* v = find(key);
  if (!v) return std::nullopt;
  return v->to_text();
}

void Contents::set(std::string_view key, Variant value) {
  const std::string f = fold_key(key);
  for (Item& i : items_) {
    if (i.folded == f) {
      i.value = std::move(value);
      return;
    }
  }
  items_.push_back(Item{std::string(key), f, std::move(value)});
}

void Contents::remove(std::string_view key) {
  const std::string f = fold_key(key);
  std::erase_if(items_, [&](const Item& i) { return i.folded == f; });
}

std::optional<std::string> Contents::key(std::size_t index) const {
  if (index < 1 || index > items_.size()) return std::nullopt;
  return items_[index - 1].key;
}

const Variant* Contents::at(std::size_t index) const {
  if (index < 1 || index > items_.size()) return nullptr;
  return &items_[index - 1].value;
}

RequestCollection::Item* RequestCollection::find(std::string_view key) {
  const std::string f = fold_key(key);
  for (Item& i : items_)
    if (i.folded == f) return &i;
  return nullptr;
}

const RequestCollection::Item* RequestCollection::find(std::string_view key) const {
  return const_cast<RequestCollection*>(this)->find(key);
}

std::string RequestCollection::join(const std::vector<std::string>& values) {
  std::string out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out += ", ";
    out += values[i];
  }
  return out;
}

void RequestCollection::add(std::string_view key, std::string_view value) {
  if (Item* i = find(key)) {
    i->values.emplace_back(value);
    return;
  }
  items_.push_back(Item{std::string(key), fold_key(key), {std::string(value)}});
}

void RequestCollection::set(std::string_view key, std::string_view value) {
  if (Item* i = find(key)) {
    i->values.assign(1, std::string(value));
    return;
  }
  add(key, value);
}

std::optional<std::string> RequestCollection::get(std::string_view key) const {
  const Item* i = find(key);
  if (!i) return std::nullopt;
  return join(i->values);
}

const std::vector<std::string>* RequestCollection::values(std::string_view key) const {
  const Item* i = find(key);
  return i ? &i->values : nullptr;
}

std::optional<std::string> RequestCollection::key(std::size_t index) const {
  if (index < 1 || index > items_.size()) return std::nullopt;
  return items_[index - 1].key;
}

std::optional<std::string> RequestCollection::item(std::size_t index) const {
  if (index < 1 || index > items_.size()) return std::nullopt;
  return join(items_[index - 1].values);
}

}  // namespace platform::asp
