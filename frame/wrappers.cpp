// The three member-wrapper templates.
#include "frame/wrappers.h"

#include <memory>
#include <optional>
#include <vector>

#include "frame/status.h"
#include "platform/runtime/inline_array.h"
#include "platform/automation/call_args.h"
#include "platform/automation/safearray.h"
#include "platform/automation/utf16.h"
#include "platform/comrt/typelib.h"

namespace quorin::frame {

using namespace platform::automation;
using comrt::ConversionContext;

namespace {

// The automation storage of an argument as the runtime's direct value, for the kinds that are
// stored without a conversion routine.
rt::Value direct_value(rt::Kind kind, const VARIANT& v) {
  switch (kind) {
    case rt::Kind::Integer: return rt::Value::integer(v.iVal);
    case rt::Kind::Long: return rt::Value::long_(v.lVal);
    case rt::Kind::ULong: return rt::Value::ulong(v.ulVal);
    case rt::Kind::LongLong: return rt::Value::longlong(v.llVal);
    case rt::Kind::Real: return rt::Value::real(v.fltVal);
    case rt::Kind::Double: return rt::Value::double_(v.dblVal);
    default: return rt::Value();
  }
}

// What a by-reference argument (VT_BYREF | T) points at, as a by-value variant of type T that
// shares the caller's storage and owns nothing; by-value arguments as they are. Texts keep their
// own by-reference routine and are not read through this.
VARIANT argument_view(const VARIANT& v) {
  if (!(v.vt & VT_BYREF) || !v.byref) return v;
  const VARTYPE base = static_cast<VARTYPE>(v.vt & ~VT_BYREF);
  if (base == VT_VARIANT) return *v.pvarVal;
  VARIANT out;
  VariantInit(&out);
  out.vt = base;
  switch (base) {
    case VT_I2: out.iVal = *v.piVal; break;
    case VT_BOOL: out.boolVal = *v.pboolVal; break;
    case VT_I4: out.lVal = *v.plVal; break;
    case VT_UI4: out.ulVal = *v.pulVal; break;
    case VT_R4: out.fltVal = *v.pfltVal; break;
    case VT_I8: out.llVal = *v.pllVal; break;
    case VT_R8: out.dblVal = *v.pdblVal; break;
    case VT_DATE: out.date = *v.pdate; break;
    case VT_BSTR: out.bstrVal = *v.pbstrVal; break;
    case VT_DISPATCH: out.pdispVal = *v.ppdispVal; break;
    default:
      if (base & VT_ARRAY) {
        out.parray = *v.pparray;
        break;
      }
      out.vt = VT_EMPTY;
  }
  return out;
}

// Copies a variant just written field by field, the same way: one wide copy of the whole struct
// would wait for those narrow stores to land.
void hand_over(VARIANT* to, const VARIANT& from) {
  to->vt = from.vt;
  to->wReserved1 = from.wReserved1, to->wReserved2 = from.wReserved2, to->wReserved3 = from.wReserved3;
  to->llVal = from.llVal;
}

bool is_text(rt::Kind kind) { return kind == rt::Kind::String || kind == rt::Kind::Decimal; }

// The routine that brings an argument of this kind into the runtime, with its source pointer.
int in_code(rt::Kind kind, rt::ArgMode mode) {
  switch (kind) {
    case rt::Kind::String:
    case rt::Kind::Decimal: return mode == rt::ArgMode::ByReference ? comrt::convert_string_ref_in : comrt::convert_string_in;
    case rt::Kind::Boolean: return comrt::convert_boolean_in;
    case rt::Kind::Object: return comrt::convert_object_in;
    case rt::Kind::Blob: return comrt::convert_blob_in;
    case rt::Kind::StringArray: return comrt::convert_string_array_in;
    default: return 0;
  }
}

const void* in_source(rt::Kind kind, rt::ArgMode mode, const VARIANT& v) {
  const bool ref = mode == rt::ArgMode::ByReference;
  switch (kind) {
    case rt::Kind::String:
    case rt::Kind::Decimal: return ref ? static_cast<const void*>(&v.pbstrVal) : static_cast<const void*>(&v.bstrVal);
    case rt::Kind::Boolean: return &v.boolVal;
    case rt::Kind::Object: return &v.pdispVal;
    case rt::Kind::Blob:
    case rt::Kind::StringArray: return ref ? static_cast<const void*>(v.pparray) : static_cast<const void*>(&v.parray);
    default: return nullptr;
  }
}

// Converts a runtime value into the caller's automation storage for a result or a property get.
int out_convert(Host& host, ConversionContext* conv, rt::Kind kind, const rt::Value& value, VARIANT* out) {
  VariantInit(out);
  if (!needs_conversion(kind)) {
    if (value.is_null()) {
      out->vt = comrt::vartype_of(kind);  // a null number reaches the page as 0
      return 0;
    }
    switch (kind) {
      case rt::Kind::Integer: out->vt = VT_I2, out->iVal = value.as_integer(); return 0;
      case rt::Kind::Long: out->vt = VT_I4, out->lVal = value.as_long(); return 0;
      case rt::Kind::ULong: out->vt = VT_UI4, out->ulVal = value.as_ulong(); return 0;
      case rt::Kind::LongLong: out->vt = VT_I8, out->llVal = value.as_longlong(); return 0;
      case rt::Kind::Real: out->vt = VT_R4, out->fltVal = value.as_real(); return 0;
      case rt::Kind::Double: out->vt = VT_R8, out->dblVal = value.as_double(); return 0;
      default: return -1;
    }
  }
  if (!conv) return -1;
  switch (kind) {
    case rt::Kind::String:
    case rt::Kind::Decimal: {
      BSTR b = nullptr;
      if (int s = host.convert(*conv, comrt::convert_string_out, &b, &value); s < 0) return s;
      out->vt = VT_BSTR, out->bstrVal = b;
      return 0;
    }
    case rt::Kind::Boolean: {
      VARIANT_BOOL b = VARIANT_FALSE;
      if (int s = host.convert(*conv, comrt::convert_boolean_out, &b, &value); s < 0) return s;
      out->vt = VT_BOOL, out->boolVal = b;
      return 0;
    }
    case rt::Kind::Date:
    case rt::Kind::DateTime: {
      DATE d = 0;
      const int code = kind == rt::Kind::Date ? comrt::convert_date_out : comrt::convert_datetime_out;
      if (value.is_null()) {  // a null date reaches the page as the empty variant
        return 0;
      }
      if (int s = host.convert(*conv, code, &d, &value); s < 0) return s;
      out->vt = VT_DATE, out->date = d;
      return 0;
    }
    case rt::Kind::Blob: {
      SAFEARRAY* sa = nullptr;
      if (int s = host.convert(*conv, comrt::convert_blob_out, &sa, &value); s < 0) return s;
      out->vt = VT_ARRAY | VT_UI1, out->parray = sa;
      return 0;
    }
    case rt::Kind::Object: {
      IDispatch* d = nullptr;
      if (int s = host.convert(*conv, comrt::convert_object_out, &d, &value); s < 0) return s;
      out->vt = VT_DISPATCH, out->pdispVal = d;
      return 0;
    }
    default:  // string arrays, times and untyped values: the generic form
      return comrt::value_to_variant(value, out) < 0 ? -1 : 0;
  }
}

// The conversion context, made when a member needs one (in place: it only names the session).
class ConverterHelper {
 public:
  ConverterHelper(Host& host, rt::Session& session, bool needed) {
    if (needed) ok_ = host.make_converter(session, &context_) >= 0 && context_;
  }
  bool ok() const { return ok_; }
  ConversionContext* get() { return context_ ? &*context_ : nullptr; }

 private:
  std::optional<ConversionContext> context_;
  bool ok_ = true;
};

}  // namespace

bool needs_conversion(rt::Kind kind) {
  switch (kind) {
    case rt::Kind::Integer:
    case rt::Kind::Long:
    case rt::Kind::ULong:
    case rt::Kind::LongLong:
    case rt::Kind::Real:
    case rt::Kind::Double: return false;
    default: return true;
  }
}

HRESULT method_wrapper(Host& host, rt::Object* business, const rt::InterfaceMember& member,
                       std::span<VARIANT* const> args, VARIANT* result) {
  if (!business) return status_no_business_object;
  rt::Session* session = nullptr;
  if (host.object_session(*business, &session) < 0 || !session) return status_session;
  const std::size_t n = member.params.size();
  if (args.size() != n) return E_INVALIDARG;

  // The typed value of each argument is made in its call argument's own slot.
  rt::InlineArray<rt::Argument> call_args;
  if (n > 0) {
    if (host.allocate_call(n) < 0) return status_call_arrays;
    try {
      call_args.resize(n);
    } catch (const std::bad_alloc&) {
      return status_call_arrays;
    }
  }
  bool needed = member.result && needs_conversion(*member.result);
  for (const rt::ParamDef& p : member.params) needed = needed || needs_conversion(p.kind);
  ConverterHelper conv(host, *session, needed);

  HRESULT status = conv.ok() ? status_ok : status_argument_convert;
  std::string name;
  if (status == status_ok && host.make_name(member.name, &name) < 0) status = status_function_name;
  // Each argument in turn: converted into a runtime value, then stored into the typed value made
  // in its call argument's own slot. A by-reference argument of any kind but text is read where
  // it points, as a by-value one; every other argument as the caller passed it.
  for (std::size_t i = 0; i < n && status == status_ok; ++i) {
    const rt::ParamDef& p = member.params[i];
    VARIANT pointed;
    const bool follow = p.mode == rt::ArgMode::ByReference && !is_text(p.kind);
    if (follow) pointed = argument_view(*args[i]);
    const VARIANT& view = follow ? pointed : *args[i];
    rt::Value converted;
    if (!needs_conversion(p.kind)) {  // numbers are read as they are
      converted = direct_value(p.kind, view);
    } else {
      const rt::ArgMode mode = is_text(p.kind) ? p.mode : rt::ArgMode::ByValue;
      if (int code = in_code(p.kind, mode)) {
        if (host.convert(*conv.get(), code, &converted, in_source(p.kind, mode, view)) < 0)
          status = status_argument_convert;
      } else if (comrt::variant_to_value(view, p.kind, &converted) < 0) {  // dates, untyped
        status = status_argument_convert;
      }
      // An object of another class than the function declares does not convert.
      if (status == status_ok && p.accepts && converted.kind() == rt::Kind::Object && !converted.is_null() &&
          !p.accepts(*converted.as_object()))
        status = status_argument_convert;
    }
    if (status != status_ok) break;
    rt::Value& typed = call_args[i].value;
    if (host.typed_value(p.kind, *session, &typed) < 0) {
      status = status_argument_value;
    } else if (host.store_value(typed, std::move(converted)) < 0) {
      status = status_argument_store;
    } else if (host.call_argument(typed, p.mode, &call_args[i]) < 0) {
      status = status_call_argument;
    }
  }

  host.begin_call(*business);
  rt::Value returned;
  if (status == status_ok && host.invoke(*business, member, name, call_args.span(), &returned) < 0) status = status_invoke;
  for (std::size_t i = 0; i < n && status == status_ok; ++i) {
    const rt::ParamDef& p = member.params[i];
    if (p.mode != rt::ArgMode::ByReference) continue;
    rt::Value back;
    if (host.read_value(std::move(call_args[i].value), p.kind, &back) < 0) {
      status = status_byref_read;
      break;
    }
    if (p.kind == rt::Kind::StringArray) {
      if (host.convert(*conv.get(), comrt::convert_string_array_back, args[i]->pparray, &back) < 0)
        status = status_byref_convert;
    } else if (is_text(p.kind)) {
      BSTR fresh = nullptr;
      if (host.convert(*conv.get(), comrt::convert_string_out, &fresh, &back) < 0) {
        status = status_byref_convert;
      } else {
        // The caller's previous text is freed only now that the new one replaces it.
        SysFreeString(*args[i]->pbstrVal);
        *args[i]->pbstrVal = fresh;
      }
    } else {
      // Every other kind: converted as a result is, then put in place of the caller's value.
      Variant fresh;
      if (out_convert(host, conv.get(), p.kind, back, fresh.get()) < 0 || FAILED(write_reference(*args[i], fresh.raw())))
        status = status_byref_convert;
    }
  }
  if (status == status_ok && member.result) {
    rt::Value r;
    if (host.read_value(std::move(returned), *member.result, &r) < 0) {
      status = status_result_read;
    } else if (result) {
      VARIANT out;
      if (out_convert(host, conv.get(), *member.result, r, &out) < 0) {
        status = status_result_convert;
      } else {
        if (result->vt != VT_EMPTY) VariantClear(result);
        hand_over(result, out);
      }
    }
  }
  host.end_call(*business);
  return status;
}

HRESULT property_get_wrapper(Host& host, rt::Object* business, const rt::InterfaceMember& member,
                             VARIANT* result) {
  if (!business) return status_no_business_object;
  rt::Session* session = nullptr;
  if (host.object_session(*business, &session) < 0 || !session) return status_session;
  const rt::Kind kind = member.result.value_or(rt::Kind::Any);
  ConverterHelper conv(host, *session, needs_conversion(kind));
  if (!conv.ok()) return status_get_convert;
  std::string name;
  if (host.make_name(member.name, &name) < 0) return status_property_name;
  const rt::PropertyDef* property = nullptr;
  if (host.find_property(*business, name, &property) < 0 || !property) return status_property_lookup;
  rt::Value raw, value;
  if (host.get_property(*business, *property, &raw) < 0 || host.read_value(std::move(raw), kind, &value) < 0)
    return status_property_read;
  if (!result) return status_ok;
  VARIANT out;
  if (out_convert(host, conv.get(), kind, value, &out) < 0) return status_get_convert;
  VariantClear(result);
  *result = out;
  return status_ok;
}

HRESULT property_put_wrapper(Host& host, rt::Object* business, const rt::InterfaceMember& member,
                             const VARIANT& value) {
  if (!business) return status_no_business_object;
  rt::Session* session = nullptr;
  if (host.object_session(*business, &session) < 0 || !session) return status_session;
  const rt::Kind kind = member.params.empty() ? rt::Kind::Any : member.params[0].kind;
  ConverterHelper conv(host, *session, needs_conversion(kind));
  if (!conv.ok()) return status_put_convert;
  rt::Value converted;
  if (!needs_conversion(kind)) {
    converted = direct_value(kind, value);
  } else if (int code = in_code(kind, rt::ArgMode::ByValue)) {
    if (host.convert(*conv.get(), code, &converted, in_source(kind, rt::ArgMode::ByValue, value)) < 0)
      return status_put_convert;
  } else if (comrt::variant_to_value(value, kind, &converted) < 0) {
    return status_put_convert;
  }
  std::string name;
  if (host.make_name(member.name, &name) < 0) return status_property_name;
  rt::Value typed;
  if (host.typed_value(kind, *session, &typed) < 0) return status_property_value;
  if (host.store_value(typed, std::move(converted)) < 0) return status_property_store;
  if (host.set_property(*business, name, typed) < 0) return status_property_set;
  return status_ok;
}

}  // namespace quorin::frame
