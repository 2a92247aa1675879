// Late-binding rules: member lookup by DISPID and flags, names to DISPIDs, DISPPARAMS mapping,
// and the table-driven DispatchObject.
#include "platform/automation/dispatch_args.h"

#include <gtest/gtest.h>

#include "platform/automation/coerce.h"
#include "platform/automation/dispatch_object.h"

namespace platform::automation {
namespace {

ParamDesc in(const char* name, VARTYPE vt, bool optional = false) {
  return ParamDesc{name, vt, static_cast<std::uint16_t>(PARAMFLAG_FIN | (optional ? PARAMFLAG_FOPT : 0))};
}
ParamDesc retval(VARTYPE vt) {
  return ParamDesc{"FuncRetVal", static_cast<VARTYPE>(VT_BYREF | vt),
                   static_cast<std::uint16_t>(PARAMFLAG_FOUT | PARAMFLAG_FRETVAL)};
}

// An interface as the frame describes one: a property (put first, then get) and two methods.
const std::vector<FuncDesc>& members() {
  static const std::vector<FuncDesc> m = {
      {1, "i_smensagem", InvokeKind::property_put, {ParamDesc{"", VT_BSTR, PARAMFLAG_FIN}}, ""},
      {1, "i_smensagem", InvokeKind::property_get, {ParamDesc{"argvalue", VT_BYREF | VT_BSTR, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL}}, ""},
      {2, "queryone", InvokeKind::method, {in("as_select_stmt", VT_BSTR), retval(VT_BSTR)}, ""},
      {3, "uof_three", InvokeKind::method,
       {in("a", VT_I4), in("b", VT_BSTR), in("c", VT_BOOL, true), retval(VT_I4)}, ""},
      {4, "debugend", InvokeKind::method, {}, ""},
  };
  return m;
}

TEST(FindMember, ByDispidAndFlags) {
  std::size_t i = 99;
  ASSERT_EQ(find_member(members(), 1, DISPATCH_PROPERTYPUT, &i), S_OK);
  EXPECT_EQ(i, 0u);
  ASSERT_EQ(find_member(members(), 1, DISPATCH_PROPERTYGET, &i), S_OK);
  EXPECT_EQ(i, 1u);
  ASSERT_EQ(find_member(members(), 1, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &i), S_OK)
      << "script callers ask for either";
  EXPECT_EQ(i, 1u);
  ASSERT_EQ(find_member(members(), 2, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &i), S_OK);
  EXPECT_EQ(i, 2u);
  EXPECT_EQ(find_member(members(), 2, DISPATCH_PROPERTYPUT, &i), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(find_member(members(), 1, DISPATCH_METHOD, &i), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(find_member(members(), 42, DISPATCH_METHOD, &i), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(find_member(members(), 2, 0, &i), E_INVALIDARG);
}

TEST(IdsOfNames, CaseInsensitiveWithParameterPositions) {
  const OLECHAR* names[] = {u"UOF_Three", u"C", u"a", u"nope"};
  DISPID ids[4];
  EXPECT_EQ(ids_of_names(members(), names, 4, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], 3);
  EXPECT_EQ(ids[1], 2);
  EXPECT_EQ(ids[2], 0);
  EXPECT_EQ(ids[3], DISPID_UNKNOWN);
  EXPECT_EQ(ids_of_names(members(), names, 3, ids), S_OK);
  const OLECHAR* prop[] = {u"I_SMENSAGEM"};
  ASSERT_EQ(ids_of_names(members(), prop, 1, ids), S_OK);
  EXPECT_EQ(ids[0], 1);
  const OLECHAR* missing[] = {u"query"};  // a prefix of queryone is no match
  EXPECT_EQ(ids_of_names(members(), missing, 1, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], DISPID_UNKNOWN);
  const OLECHAR* retval_name[] = {u"queryone", u"FuncRetVal"};
  EXPECT_EQ(ids_of_names(members(), retval_name, 2, ids), DISP_E_UNKNOWNNAME)
      << "the retval is no argument";
}

// A call's arguments in the caller's (reverse) order: `owned` keeps the values, `raw` is the
// contiguous rgvarg array of shallow views on them.
struct Call {
  std::vector<Variant> owned;
  std::vector<DISPID> named;
  std::vector<VARIANT> raw;
  DISPPARAMS params() {
    raw.clear();
    for (const Variant& v : owned) raw.push_back(v.raw());
    DISPPARAMS dp;
    dp.rgvarg = raw.empty() ? nullptr : raw.data();
    dp.cArgs = static_cast<std::uint32_t>(raw.size());
    dp.rgdispidNamedArgs = named.empty() ? nullptr : named.data();
    dp.cNamedArgs = static_cast<std::uint32_t>(named.size());
    return dp;
  }
};

Call call(std::vector<Variant> reverse_args, std::vector<DISPID> named = {}) {
  return Call{std::move(reverse_args), std::move(named), {}};
}

// The texts of the mapped arguments ("-" for an optional one left out).
std::vector<std::string> texts(const MappedArguments& m) {
  std::vector<std::string> out;
  for (VARIANT* v : m.args) {
    if (!v) {
      out.push_back("-");
      continue;
    }
    Variant copy;
    VariantCopy(copy.get(), v);
    out.push_back(copy.to_text().value_or("?"));
  }
  return out;
}

TEST(MapArguments, Table) {
  struct Case {
    std::size_t member;
    std::uint16_t flags;
    Call c;
    HRESULT hr;
    std::vector<std::string> args;
    const char* what;
  };
  std::vector<Case> cases;
  cases.push_back({3, DISPATCH_METHOD, call({Variant::string("x"), Variant::i4(1)}), S_OK,
                   {"1", "x", "-"}, "positional, reversed, optional left out"});
  cases.push_back({3, DISPATCH_METHOD,
                   call({Variant::boolean(true), Variant::string("x"), Variant::i4(1)}), S_OK,
                   {"1", "x", "-1"}, "all positional"});
  cases.push_back({3, DISPATCH_METHOD,
                   call({Variant::string("named b"), Variant::i4(5)}, {1, 0}), S_OK,
                   {"5", "named b", "-"}, "named arguments by position"});
  cases.push_back({3, DISPATCH_METHOD, call({Variant::boolean(true), Variant::i4(5)}, {2}),
                   DISP_E_PARAMNOTOPTIONAL, {}, "a required parameter skipped by a named one"});
  cases.push_back({3, DISPATCH_METHOD, call({Variant::i4(1)}), DISP_E_BADPARAMCOUNT, {},
                   "too few"});
  cases.push_back({3, DISPATCH_METHOD,
                   call({Variant::i4(4), Variant::i4(3), Variant::i4(2), Variant::i4(1)}),
                   DISP_E_BADPARAMCOUNT, {}, "too many"});
  cases.push_back({3, DISPATCH_METHOD, call({Variant::i4(1), Variant::i4(2)}, {7}),
                   DISP_E_PARAMNOTFOUND, {}, "unknown named position"});
  cases.push_back({3, DISPATCH_METHOD, call({Variant::i4(1), Variant::i4(2)}, {0}),
                   DISP_E_PARAMNOTFOUND, {}, "named argument given twice (also positional)"});
  cases.push_back({4, DISPATCH_METHOD, call({Variant::i4(1)}, {0}), DISP_E_NONAMEDARGS, {},
                   "named argument to a member without parameters"});
  cases.push_back({4, DISPATCH_METHOD, call({}), S_OK, {}, "no arguments"});
  cases.push_back({2, DISPATCH_METHOD | DISPATCH_PROPERTYGET, call({Variant::string("select 1")}),
                   S_OK, {"select 1"}, "one argument"});
  cases.push_back({0, DISPATCH_PROPERTYPUT, call({Variant::string("v")}, {DISPID_PROPERTYPUT}),
                   S_OK, {"v"}, "property put"});
  cases.push_back({0, DISPATCH_PROPERTYPUT, call({Variant::string("v")}), DISP_E_PARAMNOTFOUND,
                   {}, "put without DISPID_PROPERTYPUT"});
  cases.push_back({0, DISPATCH_PROPERTYPUT,
                   call({Variant::string("v"), Variant::string("w")}, {DISPID_PROPERTYPUT, 0}),
                   DISP_E_BADPARAMCOUNT, {}, "put with another named argument"});
  cases.push_back({0, DISPATCH_PROPERTYPUT,
                   call({Variant::string("v"), Variant::string("extra")}, {DISPID_PROPERTYPUT}),
                   DISP_E_BADPARAMCOUNT, {}, "put with an extra positional argument"});
  cases.push_back({2, DISPATCH_METHOD, call({Variant::string("v")}, {DISPID_PROPERTYPUT}),
                   DISP_E_PARAMNOTFOUND, {}, "DISPID_PROPERTYPUT on a method"});
  cases.push_back({1, DISPATCH_PROPERTYGET, call({}), S_OK, {}, "property get"});
  for (auto& c : cases) {
    DISPPARAMS dp = c.c.params();
    MappedArguments m;
    std::uint32_t err = 1234;
    EXPECT_EQ(map_arguments(members()[c.member], c.flags, &dp, &m, &err), c.hr) << c.what;
    if (c.hr == S_OK) {
      EXPECT_EQ(texts(m), c.args) << c.what;
    }
  }
}

TEST(MapArguments, MalformedParams) {
  DISPPARAMS dp;
  dp.cArgs = 1;  // no rgvarg
  MappedArguments m;
  EXPECT_EQ(map_arguments(members()[2], DISPATCH_METHOD, &dp, &m, nullptr), E_INVALIDARG);
  Variant v = Variant::i4(1);
  dp.rgvarg = v.get();
  dp.cNamedArgs = 2;
  DISPID named[2] = {0, 1};
  dp.rgdispidNamedArgs = named;
  EXPECT_EQ(map_arguments(members()[2], DISPATCH_METHOD, &dp, &m, nullptr), E_INVALIDARG);
  EXPECT_EQ(map_arguments(members()[4], DISPATCH_METHOD, nullptr, &m, nullptr), S_OK)
      << "no DISPPARAMS is no arguments";
  Call c = call({Variant::i4(1), Variant::i4(2)}, {9});
  DISPPARAMS bad = c.params();
  std::uint32_t err = 99;
  EXPECT_EQ(map_arguments(members()[3], DISPATCH_METHOD, &bad, &m, &err), DISP_E_PARAMNOTFOUND);
  EXPECT_EQ(err, 0u) << "the index of the offending argument in rgvarg";
}

class Counter : public DispatchObject {
 public:
  Counter() {
    add_member("Count", [this](const DispatchCall& c, VARIANT* out) {
      if (c.is_put()) {
        Variant v;
        HRESULT hr = VariantChangeType(v.get(), c.put_value, 0, VT_I4);
        if (FAILED(hr)) return hr;
        count_ = v.raw().lVal;
        return S_OK;
      }
      out->vt = VT_I4;
      out->lVal = count_;
      return S_OK;
    }, DISPID_VALUE);
    add_member("Add", [this](const DispatchCall& c, VARIANT*) {
      if (c.args.size() != 1) return DISP_E_BADPARAMCOUNT;
      Variant v;
      HRESULT hr = VariantChangeType(v.get(), c.args[0], 0, VT_I4);
      if (FAILED(hr)) return hr;
      count_ += v.raw().lVal;
      return S_OK;
    });
  }

 private:
  std::int32_t count_ = 0;
};

TEST(DispatchObject, CallsByNameIgnoringCase) {
  auto c = make_com<Counter>();
  Variant r;
  ASSERT_EQ(invoke_by_name(c.get(), "count", DISPATCH_PROPERTYPUT, {Variant::string("40")}, nullptr), S_OK);
  ASSERT_EQ(invoke_by_name(c.get(), "ADD", DISPATCH_METHOD, {Variant::i4(2)}, &r), S_OK);
  ASSERT_EQ(invoke_by_name(c.get(), "Count", DISPATCH_PROPERTYGET, {}, &r), S_OK);
  EXPECT_EQ(r.raw().lVal, 42);
  EXPECT_EQ(invoke_by_name(c.get(), "Subtract", DISPATCH_METHOD, {}, &r), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(invoke_by_name(c.get(), "Add", DISPATCH_METHOD, {Variant::string("x")}, &r),
            DISP_E_TYPEMISMATCH);
  std::uint32_t n = 9;
  EXPECT_EQ(c->GetTypeInfoCount(&n), S_OK);
  EXPECT_EQ(n, 0u);
  ComPtr<IUnknown> unk;
  ASSERT_EQ(c.query(IID_IUnknown, &unk), S_OK);
  ComPtr<IUnknown> none;
  EXPECT_EQ(c.query(IID_ITypeInfo, &none), E_NOINTERFACE);
  EXPECT_FALSE(none);
  // A put without DISPID_PROPERTYPUT is refused.
  Variant v = Variant::i4(1);
  DISPPARAMS dp{v.get(), nullptr, 1, 0};
  EXPECT_EQ(c->Invoke(DISPID_VALUE, IID_NULL, 0, DISPATCH_PROPERTYPUT, &dp, nullptr, nullptr, nullptr),
            DISP_E_PARAMNOTFOUND);
}

}  // namespace
}  // namespace platform::automation
