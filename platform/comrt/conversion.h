// The COM runtime's value conversions between automation values and runtime values, by the codes
// the member wrappers use, within a conversion context made from the business object's session.
// Also the generic conversions of a whole VARIANT, for late-bound objects and hosts, and the
// private interface through which an automation object of ours hands out the runtime object
// behind it.
#pragma once

#include "platform/automation/interfaces.h"
#include "platform/automation/safearray.h"
#include "platform/runtime/session.h"
#include "platform/runtime/value.h"

namespace platform::comrt {

using automation::BSTR;
using automation::HRESULT;
using automation::DATE;
using automation::IDispatch;
using automation::SAFEARRAY;
using automation::VARIANT;
using automation::VARIANT_BOOL;

// The conversion codes. dest and src of convert() by code:
//   16 string in            src const BSTR*          dest rt::Value*  (a null BSTR reads as "")
//   17 by-reference string  src BSTR* const*         dest rt::Value*
//   18 string out           src const rt::Value*     dest BSTR*       (a new string; null -> null)
//   30 boolean in           src const VARIANT_BOOL*  dest rt::Value*
//   32 boolean out          src const rt::Value*     dest VARIANT_BOOL*
//   38 date out             src const rt::Value*     dest DATE*
//   43 datetime out         src const rt::Value*     dest DATE*
//   51 string array in      src SAFEARRAY* const*    dest rt::Value*
//   52 string array back    src const rt::Value*     dest SAFEARRAY**     (replaces the array)
//   55 blob in              src SAFEARRAY* const*    dest rt::Value*
//   56 blob out             src const rt::Value*     dest SAFEARRAY**     (a new array)
//   59 object in            src IDispatch* const*    dest rt::Value*  (our object's runtime
//                                                      object; any other as an rt::AutomationObject)
//   62 object out           src const rt::Value*     dest IDispatch** (a new reference; an
//                                                      automation object goes out as itself)
enum ConversionCode : int {
  convert_string_in = 16,
  convert_string_ref_in = 17,
  convert_string_out = 18,
  convert_boolean_in = 30,
  convert_boolean_out = 32,
  convert_date_out = 38,
  convert_datetime_out = 43,
  convert_string_array_in = 51,
  convert_string_array_back = 52,
  convert_blob_in = 55,
  convert_blob_out = 56,
  convert_object_in = 59,
  convert_object_out = 62,
};

class ConversionContext {
 public:
  explicit ConversionContext(rt::Session& session) : session_(session) {}
  rt::Session& session() const { return session_; }

 private:
  rt::Session& session_;
};

// 0 on success; DISP_E_TYPEMISMATCH for a value of another kind,
// E_OUTOFMEMORY, E_INVALIDARG for an unknown code or a null pointer.
HRESULT convert(ConversionContext& context, int code, void* dest, const void* src);

// Our automation objects (the COM objects of a module, late-bound runtime objects) answer this
// interface with the runtime object behind them.
class IRuntimeObject : public automation::IUnknown {
 public:
  virtual rt::ObjectRef runtime_object() = 0;

 protected:
  ~IRuntimeObject() = default;
};
extern const automation::IID IID_IRuntimeObject;

// A whole VARIANT to a runtime value of `kind` (Kind::Any keeps the variant's own type), and a
// runtime value to a new VARIANT. By-reference variants are followed.
HRESULT variant_to_value(const VARIANT& v, rt::Kind kind, rt::Value* out);
HRESULT value_to_variant(const rt::Value& value, VARIANT* out);

}  // namespace platform::comrt
