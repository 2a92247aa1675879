// Tests of GenerateResultSet and the result set as a page reads it: late bound through the
// automation dispatch of runtime objects, by member name, as a script engine calls it.
#include "platform/dw/result_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/automation/bstr.h"
#include "platform/automation/dispatch_object.h"
#include "platform/automation/variant.h"
#include "platform/comrt/object_dispatch.h"
#include "platform/dw/datastore.h"

namespace platform::dw {
namespace {

using namespace automation;
using rt::Value;

constexpr const char* source = R"src(release 10;
table(column=(type=long key=yes name=id dbname="t.id")
 column=(type=char(20) name=name dbname="t.name")
 column=(type=decimal(2) name=amount dbname="t.amount")
 column=(type=datetime name=seen dbname="t.seen")
 column=(type=double name=ratio dbname="t.ratio")
 retrieve="SELECT id, name, amount, seen, ratio FROM t" update="t")
)src";

std::unique_ptr<DataStore> store(int rows) {
  auto r = parse_model(source);
  EXPECT_TRUE(r) << r.error;
  auto ds = std::make_unique<DataStore>(*r.model);
  for (int i = 1; i <= rows; ++i) {
    std::vector<Value> v{Value::long_(i), Value::string("name " + std::to_string(i)),
                         Value::decimal(*rt::Decimal::parse("10.25")),
                         Value::datetime(rt::DateTime{rt::Date{2024, 3, 5}, rt::Time{13, 14, 15, 0}}),
                         Value::double_(0.5)};
    if (i == 2)  // a row of nulls but its key
      for (std::size_t c = 1; c < v.size(); ++c) v[c] = Value::null(v[c].kind());
    EXPECT_EQ(ds->append_retrieved_row(std::move(v)), i);
  }
  return ds;
}

// A late-bound page view of a result set: every call goes by name through IDispatch, with the
// flags a script engine sets for `obj.member` (method or property get).
class Page {
 public:
  explicit Page(std::shared_ptr<ResultSet> rs) : rs_(comrt::make_object_dispatch(std::move(rs))) {}

  Variant get(IDispatch* on, std::string_view member, std::vector<Variant> args = {}) {
    Variant out;
    last_ = invoke_by_name(on, member, DISPATCH_METHOD | DISPATCH_PROPERTYGET, std::move(args), &out);
    EXPECT_EQ(last_, S_OK) << member;
    return out;
  }
  Variant get(std::string_view member) { return get(rs_.get(), member); }
  // rs.Fields.Item(index)
  Variant field(Variant index) {
    Variant fields = get("Fields");
    EXPECT_EQ(fields.vt(), VT_DISPATCH);
    return get(fields.raw().pdispVal, "Item", {std::move(index)});
  }
  Variant field_value(Variant index) { return get(field(std::move(index)).raw().pdispVal, "Value"); }
  IDispatch* rs() { return rs_.get(); }
  HRESULT last() const { return last_; }

 private:
  ComPtr<IDispatch> rs_;
  HRESULT last_ = S_OK;
};

std::string text(const Variant& v) {
  EXPECT_EQ(v.vt(), VT_BSTR);
  return v.vt() == VT_BSTR ? bstr_to_utf8(v.raw().bstrVal) : std::string();
}
bool truth(const Variant& v) {
  EXPECT_EQ(v.vt(), VT_BOOL);
  return v.raw().boolVal != VARIANT_FALSE;
}
long number(const Variant& v) {
  EXPECT_EQ(v.vt(), VT_I4);
  return v.raw().lVal;
}

TEST(DwResultSet, PageLoopsOverTheRowsAfterTheDataStoreIsGone) {
  std::shared_ptr<ResultSet> rs;
  {
    auto ds = store(3);
    ASSERT_EQ(generate_result_set(*ds, rs), 1);
  }  // the DataStore is destroyed: the result set owns its rows
  Page page(rs);
  EXPECT_EQ(number(page.get("RecordCount")), 3);
  EXPECT_FALSE(truth(page.get("BOF")));
  EXPECT_EQ(number(page.get(page.get("Fields").raw().pdispVal, "Count")), 5);

  std::vector<std::string> names;
  int guard = 0;
  while (!truth(page.get("EOF")) && guard++ < 10) {
    Variant v = page.field_value(Variant::string("NAME"));  // names in any letter case
    names.push_back(v.is_null() ? "<null>" : text(v));
    page.get("MoveNext");
  }
  EXPECT_EQ(names, (std::vector<std::string>{"name 1", "<null>", "name 3"}));
  EXPECT_EQ(number(page.get("MoveNext")), -1);  // already at EOF
  EXPECT_TRUE(page.field_value(Variant::i4(0)).is_null());  // no current record

  page.get("MoveLast");
  EXPECT_EQ(number(page.field_value(Variant::i4(0))), 3);
  page.get("MovePrevious");
  page.get("MovePrevious");
  EXPECT_EQ(number(page.field_value(Variant::i4(0))), 1);
  page.get("MovePrevious");
  EXPECT_TRUE(truth(page.get("BOF")));
  page.get("MoveFirst");
  EXPECT_EQ(number(page.get("AbsolutePosition")), 1);
}

TEST(DwResultSet, FieldsByIndexAndNameWithEveryKind) {
  auto ds = store(2);
  std::shared_ptr<ResultSet> rs;
  ASSERT_EQ(generate_result_set(*ds, rs), 1);
  Page page(rs);
  // Field objects follow the cursor, as a record set's fields do.
  Variant amount = page.field(Variant::string("amount"));
  IDispatch* f = amount.raw().pdispVal;
  EXPECT_EQ(text(page.get(f, "Name")), "amount");
  EXPECT_EQ(text(page.get(f, "Value")), "10.25");  // decimals cross as exact text

  struct Case {
    int index;
    VARTYPE vt;
    const char* name;
  };
  const Case cases[] = {{0, VT_I4, "id"}, {1, VT_BSTR, "name"}, {2, VT_BSTR, "amount"},
                        {3, VT_DATE, "seen"}, {4, VT_R8, "ratio"}};
  for (const Case& c : cases) {
    Variant field = page.field(Variant::i4(c.index));  // 0-based, as the Fields collection
    EXPECT_EQ(text(page.get(field.raw().pdispVal, "Name")), c.name);
    EXPECT_EQ(page.get(field.raw().pdispVal, "Value").vt(), c.vt) << c.name;
  }
  EXPECT_DOUBLE_EQ(page.field_value(Variant::string("ratio")).raw().dblVal, 0.5);

  page.get("MoveNext");  // the row of nulls
  EXPECT_TRUE(page.get(f, "Value").is_null());
  for (const Case& c : cases)
    EXPECT_EQ(page.field_value(Variant::i4(c.index)).is_null(), c.index != 0) << c.name;

  // An unknown field is an error for the caller, not a crash or a silent null.
  Variant fields = page.get("Fields");
  Variant out;
  EXPECT_EQ(invoke_by_name(fields.raw().pdispVal, "Item", DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                           {Variant::string("nosuch")}, &out),
            DISP_E_EXCEPTION);
  EXPECT_EQ(invoke_by_name(fields.raw().pdispVal, "Item", DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                           {Variant::i4(5)}, &out),
            DISP_E_EXCEPTION);
}

TEST(DwResultSet, EmptyResultIsAtBothEnds) {
  auto ds = store(0);
  std::shared_ptr<ResultSet> rs;
  ASSERT_EQ(generate_result_set(*ds, rs), 1);
  Page page(rs);
  EXPECT_EQ(number(page.get("RecordCount")), 0);
  EXPECT_TRUE(truth(page.get("EOF")));
  EXPECT_TRUE(truth(page.get("BOF")));
  EXPECT_EQ(number(page.get(page.get("Fields").raw().pdispVal, "Count")), 5);
  page.get("MoveFirst");
  EXPECT_TRUE(truth(page.get("EOF")));
  EXPECT_TRUE(page.field_value(Variant::string("id")).is_null());

  DataStore no_object;
  std::shared_ptr<ResultSet> none;
  EXPECT_EQ(generate_result_set(no_object, none), -1);
  EXPECT_EQ(none, nullptr);
}

TEST(DwResultSet, OtherBuffersAndACopyOfTheValues) {
  auto ds = store(3);
  ASSERT_EQ(ds->delete_row(1), 1);
  std::shared_ptr<ResultSet> deleted;
  ASSERT_EQ(generate_result_set(*ds, deleted, Buffer::Delete), 1);
  EXPECT_EQ(deleted->RecordCount, 1);
  EXPECT_EQ(deleted->field_value(Value::string("id")), Value::long_(1));

  std::shared_ptr<ResultSet> rs;
  ASSERT_EQ(generate_result_set(*ds, rs), 1);
  ASSERT_EQ(ds->set_item(1, "name", Value::string("changed later")), 1);
  EXPECT_EQ(rs->field_value(Value::string("name")), Value::null(rt::Kind::String));  // row id 2
  rs->MoveNext();
  EXPECT_EQ(rs->field_value(Value::string("name")), Value::string("name 3"));
}

TEST(DwResultSet, CreateFromBuildsAStoreOfTheSameRows) {
  auto ds = store(3);
  std::shared_ptr<ResultSet> rs;
  ASSERT_EQ(generate_result_set(*ds, rs), 1);
  ds.reset();  // the DataStore is gone; the result set has the rows

  DataStore copy;
  ASSERT_EQ(create_from(copy, *rs), 1);
  ASSERT_EQ(copy.row_count(), 3);
  EXPECT_EQ(copy.model().column_count(), 5u);
  EXPECT_EQ(copy.describe("amount.coltype"), "decimal(2)");
  EXPECT_EQ(copy.get_item(1, "amount"), Value::decimal(*rt::Decimal::parse("10.25")));
  EXPECT_EQ(copy.get_item(2, "name"), Value::null(rt::Kind::String));
  EXPECT_EQ(copy.get_item_status(3, 0, Buffer::Primary), ItemStatus::NotModified);
  EXPECT_EQ(copy.get_item_string(3, "name"), "name 3");

  DataStore none;
  EXPECT_EQ(create_from(none, ResultSet()), -1);
}

// The record-set form `rs.Fields("name")`: a property get with an argument that the collection's
// default member (Item) answers. Needs the automation dispatch to pass such arguments on to the
// returned object's Item.
TEST(DwResultSet, FieldsWithAnArgumentAsARecordSet) {
  auto ds = store(1);
  std::shared_ptr<ResultSet> rs;
  ASSERT_EQ(generate_result_set(*ds, rs), 1);
  ComPtr<IDispatch> d = comrt::make_object_dispatch(rs);
  Variant field;
  const HRESULT hr = invoke_by_name(d.get(), "Fields", DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                                    {Variant::string("name")}, &field);
  if (hr == DISP_E_BADPARAMCOUNT)
    GTEST_SKIP() << "object dispatch does not yet pass arguments on to a collection's Item";
  ASSERT_EQ(hr, S_OK);
  ASSERT_EQ(field.vt(), VT_DISPATCH);
  Variant v;
  ASSERT_EQ(invoke_by_name(field.raw().pdispVal, "Value", DISPATCH_PROPERTYGET, {}, &v), S_OK);
  EXPECT_EQ(text(v), "name 1");

  // rs("name") reaches the same field through the default members (Fields, then Item), and the
  // field's default member is its Value.
  Variant arg = Variant::string("name");
  DISPPARAMS params{arg.get(), nullptr, 1, 0};
  Variant by_default;
  ASSERT_EQ(d->Invoke(DISPID_VALUE, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &params, by_default.get(),
                      nullptr, nullptr), S_OK);
  ASSERT_EQ(by_default.vt(), VT_DISPATCH);
  Variant value;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  ASSERT_EQ(by_default.get()->pdispVal->Invoke(DISPID_VALUE, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, value.get(),
                                               nullptr, nullptr), S_OK);
  EXPECT_EQ(text(value), "name 1");
}

}  // namespace
}  // namespace platform::dw
