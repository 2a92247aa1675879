// A probe business class for the member-description tests: properties of getter and setter
// functions (one refusing values by its answer, one by an error), a property that pages only read
// while the object's own code changes it, members that the interface lists and the object lacks,
// and by-reference arguments of every kind. Test support only.
#pragma once

#include <string>

#include "frame/testing/probe_classes.h"

namespace quorin::probe {

class probe_members : public rt::Object {
  QUORIN_DECLARE_CLASS(probe_members)

 public:
  // il_percent refuses values outside 0..100 (false from its setter); is_name refuses an empty
  // text (an error). il_changes counts the values taken, read-only to pages.
  std::int32_t percent() const { return percent_; }
  bool set_percent(std::int32_t al_value);
  std::string name() const { return name_; }
  void set_name(const std::string& as_value);
  std::int32_t changes() const { return changes_; }

  std::int16_t of_ref_integer(std::int16_t& ai) { return ai = static_cast<std::int16_t>(ai + 1); }
  std::int32_t of_ref_long(std::int32_t& al) { return al *= 2; }
  std::int32_t of_ref_ulong(std::uint32_t& aul);
  std::int32_t of_ref_longlong(std::int64_t& all);
  std::int32_t of_ref_real(float& ar);
  std::int32_t of_ref_double(double& ad);
  std::int32_t of_ref_boolean(bool& ab);
  std::int32_t of_ref_date(rt::Date& ad);
  std::int32_t of_ref_datetime(rt::DateTime& adt);
  std::int32_t of_ref_time(rt::Time& at);
  std::int32_t of_ref_decimal(rt::Decimal& adec);
  std::int32_t of_ref_blob(rt::Blob& ablb);
  std::int32_t of_ref_any(rt::Value& aa);
  std::int32_t of_ref_child(std::shared_ptr<probe_child>& ao);
  // Sets a text argument to null.
  std::int32_t of_ref_null_text(std::optional<std::string>& as);
  // A by-reference text array whose function only reads it.
  std::int32_t of_ref_count(rt::StringArray& as_items) { return static_cast<std::int32_t>(as_items.size()); }
  // Changes a by-reference long, then fails: the caller keeps its value.
  std::int32_t of_ref_fail(std::int32_t& al);

 private:
  std::int32_t percent_ = 0;
  std::string name_ = "inicial";
  std::int32_t changes_ = 0;
};

}  // namespace quorin::probe
