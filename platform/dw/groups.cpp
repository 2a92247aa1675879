// Group breaks and the layout operations of the DataStore: where the groups of a level start
// (by columns or computed fields), GroupCalc, FindGroupChange, SetPosition and SetDetailHeight.
// Not here: the aggregates over a group (the expression language asks for the ranges through
// its context) and the drawing of bands (printing and HTML).
#include <algorithm>
#include <charconv>

#include "platform/dw/datastore.h"
#include "platform/dw/syntax.h"
#include "platform/runtime/error.h"
#include "platform/runtime/strings.h"

namespace platform::dw {

std::vector<long> DataStore::group_starts(int level, Buffer b, const ExpressionContext& ctx) const {
  const Section* g = model_.group(level);
  if (!g) return {};
  // Each `by` item is a column (its stored values) or a computed field (evaluated per row).
  struct Key {
    int column = 0;
    int computed = -1;
  };
  std::vector<Key> by;
  const auto add = [&](const std::string& name) {
    if (const int c = model_.column_number(name); c > 0) {
      by.push_back({c, -1});
      return;
    }
    const auto list = computes();
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (iequals(list[i]->name, name)) {
        by.push_back({0, static_cast<int>(i)});
        return;
      }
    }
  };
  if (const SyntaxValue* v = g->find("by")) {
    if (v->is_list()) {
      for (const SyntaxItem& item : v->items) add(item.value.text);
    } else {
      add(v->text);
    }
  }
  if (by.empty()) return {};
  const std::vector<Row>& rs = rows(b);
  const long n = static_cast<long>(rs.size());
  // The computed keys of every row, once: a row is compared with the one before it.
  std::vector<std::vector<rt::Value>> computed(by.size());
  for (std::size_t k = 0; k < by.size(); ++k) {
    if (by[k].computed < 0) continue;
    computed[k].reserve(n);
    for (long r = 1; r <= n; ++r) computed[k].push_back(ctx.computed_value(r, by[k].computed));
  }
  const auto key = [&](std::size_t k, long r) -> rt::Value {
    return by[k].computed < 0 ? rs[r - 1].value(static_cast<std::size_t>(by[k].column - 1))
                              : computed[k][r - 1];
  };
  std::vector<long> starts;
  for (long r = 1; r <= n; ++r) {
    bool same = r > 1;
    for (std::size_t k = 0; same && k < by.size(); ++k)
      same = compare_for_sort(key(k, r), key(k, r - 1)) == 0;
    if (!same) starts.push_back(r);
  }
  return starts;
}

int DataStore::group_calc() {
  last_error_.clear();
  if (kinds_.empty()) {
    last_error_ = "GroupCalc: the DataStore has no DataWindow object";
    return -1;
  }
  return 1;
}

long DataStore::find_group_change(long row, int level) {
  last_error_.clear();
  if (row < 0) {
    last_error_ = "FindGroupChange: invalid row " + std::to_string(row);
    return -1;
  }
  if (!model_.group(level)) {
    last_error_ = "FindGroupChange: the DataWindow object has no group " + std::to_string(level);
    return -1;
  }
  std::vector<long> starts;
  try {
    starts = group_starts(level, Buffer::Primary);
  } catch (const rt::RuntimeError& e) {
    last_error_ = "FindGroupChange: " + e.text();
    return -1;
  }
  const auto it = std::lower_bound(starts.begin(), starts.end(), std::max(row, 1L));
  return it == starts.end() ? 0 : *it;
}

namespace {

// Whether the model has a band of that name for a control to sit in.
bool band_exists(const Model& m, std::string_view band) {
  static constexpr std::string_view fixed[] = {"header",  "detail",     "footer",
                                               "summary", "foreground", "background"};
  for (std::string_view f : fixed)
    if (iequals(band, f)) return true;
  const auto dot = band.find('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view kind = band.substr(0, dot), number = band.substr(dot + 1);
  if (!iequals(kind, "header") && !iequals(kind, "trailer")) return false;
  int level = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), level);
  return ec == std::errc() && end == number.data() + number.size() && m.group(level) != nullptr;
}

}  // namespace

int DataStore::set_position(std::string_view control, std::string_view band, bool bring_to_front) {
  last_error_.clear();
  const auto it = std::find_if(model_.controls.begin(), model_.controls.end(),
                               [&](const Control& c) { return !c.name.empty() && iequals(c.name, control); });
  if (it == model_.controls.end()) {
    last_error_ = "SetPosition: no control '" + std::string(control) + "'";
    return -1;
  }
  const std::string new_band = rt::lower(rt::trim(band, true));
  if (!new_band.empty() && !band_exists(model_, new_band)) {
    last_error_ = "SetPosition: no band '" + std::string(band) + "'";
    return -1;
  }
  if (!new_band.empty()) {
    it->set("band", SyntaxValue::word(new_band));
  }
  // Controls are drawn in model order: the last one is in front.
  if (bring_to_front) std::rotate(it, it + 1, model_.controls.end());
  return 1;
}

int DataStore::set_detail_height(long start, long end, long height) {
  last_error_.clear();
  if (start < 1 || end < start || end > row_count() || height < 0) {
    last_error_ = "SetDetailHeight: invalid rows " + std::to_string(start) + " to " +
                  std::to_string(end) + " or height " + std::to_string(height);
    return -1;
  }
  for (long r = start; r <= end; ++r) primary_[r - 1].detail_height = static_cast<std::int32_t>(height);
  return 1;
}

long DataStore::detail_height(long row) const {
  const Row* r = find_row(row, Buffer::Primary);
  if (!r) return -1;
  if (r->detail_height >= 0) return r->detail_height;
  const Section* detail = model_.band("detail");
  const std::string h = detail ? detail->get("height") : std::string();
  long value = 0;
  const auto [end, ec] = std::from_chars(h.data(), h.data() + h.size(), value);
  return ec == std::errc() && end == h.data() + h.size() ? value : 0;
}

}  // namespace platform::dw
