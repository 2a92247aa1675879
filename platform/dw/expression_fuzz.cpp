// libFuzzer target: arbitrary texts as expressions (compiled, then evaluated and tested on every
// row of a small table with nulls, with and without an aggregate cache), as property texts, as
// display formats and as edit masks. (The DataStore's own paths are covered by its tests; it
// links the database layer, which this one-command clang build does not carry.) Any crash, hang or sanitizer report is a fault; error
// answers are expected. The first byte chooses what the rest of the input is ('0' to '3').
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dw/expression.h"
#include "platform/dw/format.h"

namespace {

using platform::dw::ExpressionContext;
using platform::rt::Kind;
using platform::rt::Value;

class FuzzContext : public ExpressionContext {
 public:
  FuzzContext() {
    const auto dec = [](const char* s) { return Value::decimal(*platform::rt::Decimal::parse(s)); };
    rows_.push_back({Value::long_(1), Value::string("One"), dec("10.5"), Value::date({2024, 1, 31}),
                     Value::datetime({{2024, 1, 31}, {8, 0, 0, 0}}), Value::time({8, 0, 0, 0}),
                     Value::boolean(true)});
    rows_.push_back({Value::long_(-2), Value::string("ção~'\""), dec("-3"), Value::date({1, 1, 1}),
                     Value::datetime({{9999, 12, 31}, {23, 59, 59, 999999}}),
                     Value::time({23, 59, 59, 999999}), Value::boolean(false)});
    rows_.push_back({Value::null(Kind::Long), Value::null(Kind::String), Value::null(Kind::Decimal),
                     Value::null(Kind::Date), Value::null(Kind::DateTime), Value::null(Kind::Time),
                     Value::null(Kind::Boolean)});
    rows_.push_back({Value::long_(2147483647), Value::string(""),
                     dec("9999999999999999999999999999"), Value::date({9999, 12, 31}),
                     Value::datetime({{1900, 1, 1}, {0, 0, 0, 0}}), Value::time({0, 0, 0, 0}),
                     Value::boolean(true)});
  }
  int find_column(std::string_view name) const override {
    static constexpr const char* names[] = {"id", "txt", "amount", "day", "stamp", "hour", "flag"};
    for (int i = 0; i < 7; ++i) {
      const std::string_view n = names[i];
      if (n.size() != name.size()) continue;
      bool same = true;
      for (std::size_t k = 0; k < n.size() && same; ++k)
        same = n[k] == std::tolower(static_cast<unsigned char>(name[k]));
      if (same) return i + 1;
    }
    return 0;
  }
  int column_count() const override { return 7; }
  int find_computed(std::string_view name) const override { return name == "c_x" ? 0 : -1; }
  Value computed_value(long row, int) const override { return rows_[row - 1][2]; }
  const Value& column_value(long row, int column) const override {
    return rows_.at(row - 1).at(column - 1);
  }
  long row_count() const override { return static_cast<long>(rows_.size()); }
  long current_row() const override { return 1; }
  std::string describe(std::string_view) const override { return "?"; }
  platform::rt::DateTime now() const override { return {{2024, 3, 5}, {10, 0, 0, 0}}; }
  std::optional<std::pair<long, long>> group_range(int level, long row) const override {
    if (level != 1) return std::nullopt;
    return row <= 2 ? std::pair<long, long>{1, 2} : std::pair<long, long>{3, 4};
  }
  // One retrieval argument, "arg" (a number).
  int find_argument(std::string_view name) const override { return name == "arg" ? 0 : -1; }
  std::optional<Kind> argument_kind(int) const override { return Kind::Decimal; }
  Value argument_value(int) const override { return Value::long_(7); }

 private:
  std::vector<std::vector<Value>> rows_;
};

void run_expression(std::string_view text, const FuzzContext& ctx) {
  std::string error;
  auto e = platform::dw::Expression::compile(text, ctx, error);
  if (!e) return;
  platform::dw::AggregateCache cache;
  Value previous;
  for (long r = 1; r <= ctx.row_count(); ++r) {
    try {
      const Value v = e->evaluate(r, ctx, &cache);
      (void)v.to_string();
      (void)platform::dw::compare_for_sort(v, previous);
      previous = v;
    } catch (const platform::dw::ExpressionError&) {
    }
    try {
      (void)e->test(r, ctx);
    } catch (const platform::dw::ExpressionError&) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 4096) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const FuzzContext ctx;
  // The digits 0 to 3 name the modes in the seeds; any other byte picks one as well.
  const unsigned mode = static_cast<unsigned>(data[0] - '0') % 4u;
  switch (mode) {
    case 0:
      run_expression(text, ctx);
      break;
    case 1: {  // a property: "default<TAB>expression"
      const auto tab = text.find('\t');
      run_expression(tab == std::string_view::npos ? text : text.substr(tab + 1), ctx);
      break;
    }
    case 2: {  // a display format on values of every kind
      const Value values[] = {Value::decimal(*platform::rt::Decimal::parse("-1234.565")),
                              Value::long_(0), Value::string("abcdef"),
                              Value::date({2024, 2, 29}), Value::time({13, 5, 9, 120000}),
                              Value::datetime({{1, 1, 1}, {0, 0, 0, 0}}),
                              Value::decimal(*platform::rt::Decimal::parse("9999999999999999999999999999")),
                              Value::null(Kind::Decimal), Value::null(Kind::Date)};
      platform::dw::Regional comma;
      comma.decimal = ',';
      comma.thousands = '.';
      for (const Value& v : values) {
        (void)platform::dw::format_value(v, text);
        (void)platform::dw::format_value(v, text, comma);
      }
      break;
    }
    default: {  // an edit mask, "|", then a text read through it
      const auto cut = text.find('|');
      const std::string_view mask = text.substr(0, cut);
      const std::string_view input = cut == std::string_view::npos ? "" : text.substr(cut + 1);
      for (Kind kind : {Kind::Decimal, Kind::Long, Kind::Integer, Kind::Date, Kind::Time,
                        Kind::DateTime, Kind::String, Kind::Boolean})
        (void)platform::dw::parse_text(input, kind, mask);
      break;
    }
  }
  return 0;
}
