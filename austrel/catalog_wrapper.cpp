// COMAdminCatalogWrapper over the catalog: every call on the catalog and the objects it hands out
// is made by member name. See catalog_wrapper.h.
#include "austrel/catalog_wrapper.h"

#include <cstdio>
#include <vector>

#include "platform/automation/coerce.h"
#include "platform/automation/bstr.h"
#include "platform/automation/utf16.h"
#include "platform/automation/variant.h"
#include "platform/comrt/activation.h"
#include "platform/runtime/error.h"

namespace quorin::austrel {

namespace au = platform::automation;
using au::ComPtr;
using au::HRESULT;
using au::Variant;

namespace {

constexpr const char* kCatalogProgId = "COMAdmin.COMAdminCatalog";
// Export in the 1.0 format (16), overwriting an existing file (4).
constexpr std::int16_t kExportOptions = 20;

std::string hex(HRESULT hr) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(hr));
  return buf;
}

// A late-bound call; a failure raises the runtime error with the callee's own text when it gave
// one. A put passes its last argument as the value.
Variant late(au::IDispatch* target, std::string_view name, std::uint16_t flags, std::vector<Variant> args) {
  if (!target) throw platform::rt::RuntimeError("COMAdmin: objeto nulo em " + std::string(name));
  const std::u16string wide = au::utf8_to_utf16(name);
  const au::OLECHAR* names[] = {wide.c_str()};
  au::DISPID id = au::DISPID_UNKNOWN;
  HRESULT hr = target->GetIDsOfNames(au::IID_NULL, names, 1, 0, &id);
  if (au::FAILED(hr)) throw platform::rt::RuntimeError("COMAdmin: membro desconhecido " + std::string(name) + " (" + hex(hr) + ")");
  std::vector<au::VARIANT> raw;
  for (auto it = args.rbegin(); it != args.rend(); ++it) raw.push_back(*it->get());
  au::DISPID put_id = au::DISPID_PROPERTYPUT;
  au::DISPPARAMS dp;
  dp.rgvarg = raw.empty() ? nullptr : raw.data();
  dp.cArgs = static_cast<std::uint32_t>(raw.size());
  if (flags & au::DISPATCH_PROPERTYPUT) {
    dp.rgdispidNamedArgs = &put_id;
    dp.cNamedArgs = 1;
  }
  Variant result;
  au::EXCEPINFO excep{};
  std::uint32_t arg_err = 0;
  hr = target->Invoke(id, au::IID_NULL, 0, flags, &dp, result.get(), &excep, &arg_err);
  if (au::FAILED(hr)) {
    std::string text = excep.bstrDescription ? au::bstr_to_utf8(excep.bstrDescription) : std::string();
    const HRESULT code = hr == au::DISP_E_EXCEPTION && excep.scode ? excep.scode : hr;
    au::clear_excepinfo(&excep);
    if (text.empty()) text = "a chamada falhou";
    throw platform::rt::RuntimeError("COMAdmin " + std::string(name) + ": " + text + " (" + hex(code) + ")");
  }
  au::clear_excepinfo(&excep);
  return result;
}

ComPtr<au::IDispatch> object_of(const Variant& v, std::string_view what) {
  if (v.vt() != au::VT_DISPATCH || !v.raw().pdispVal)
    throw platform::rt::RuntimeError("COMAdmin: " + std::string(what) + " não devolveu um objeto");
  return ComPtr<au::IDispatch>(v.raw().pdispVal);
}

std::string text_of(const Variant& v) {
  auto t = v.to_text(au::VARIANT_ALPHABOOL);
  return t ? *t : std::string();
}

}  // namespace

using T = COMAdminCatalogWrapper;

QUORIN_CLASS(COMAdminCatalogWrapper, platform::rt::Object) {
  c.function("SetApp", &T::SetApp, {"AppName"});
  c.function("GetAppValue", &T::GetAppValue, {"ValueName"});
  c.function("SetAppValue", &T::SetAppValue, {"ValueName", "Value"});
  c.function("SaveChanges", &T::SaveChanges, {});
  c.function("Remove", &T::Remove, {});
  c.function("ExportApplication", &T::ExportApplication, {"Destination"});
  c.function("ExportApplicationEX", &T::ExportApplicationEX, {"Destination", "Options"});
  c.function("StartApp", &T::StartApp, {});
  c.function("StopApp", &T::StopApp, {});
}

COMAdminCatalogWrapper::COMAdminCatalogWrapper() {
  try {
    HRESULT hr = platform::comrt::create_by_progid(kCatalogProgId, au::IID_IDispatch, catalog_.out_void());
    if (au::FAILED(hr) || !catalog_)
      throw platform::rt::RuntimeError(std::string("COMAdmin: ") + kCatalogProgId + " não pôde ser criado (" + hex(hr) + ")");
    late(catalog_.get(), "Connect", au::DISPATCH_METHOD, {Variant::string("localhost")});
    apps_ = object_of(late(catalog_.get(), "GetCollection", au::DISPATCH_METHOD, {Variant::string("Applications")}),
                      "GetCollection");
    late(apps_.get(), "Populate", au::DISPATCH_METHOD, {});
  } catch (const platform::rt::RuntimeError& e) {
    creation_error_ = e.what();
    catalog_.reset();
    apps_.reset();
  }
}

void COMAdminCatalogWrapper::need_catalog() const {
  if (!apps_) throw platform::rt::RuntimeError(creation_error_);
}

void COMAdminCatalogWrapper::need_app() const {
  need_catalog();
  if (!app_) throw platform::rt::RuntimeError("COMAdmin: nenhuma aplicação selecionada (chame SetApp)");
}

std::int32_t COMAdminCatalogWrapper::count() {
  Variant n = late(apps_.get(), "Count", au::DISPATCH_PROPERTYGET, {});
  Variant i4;
  if (au::FAILED(au::VariantChangeType(i4.get(), n.get(), 0, au::VT_I4)))
    throw platform::rt::RuntimeError("COMAdmin: Count não é um número");
  return i4.get()->lVal;
}

std::string COMAdminCatalogWrapper::name_of(au::IDispatch* app) {
  return text_of(late(app, "Name", au::DISPATCH_PROPERTYGET, {}));
}

// The counter is 32-bit: a collection of more than 32,767 applications is walked to its end.
bool COMAdminCatalogWrapper::SetApp(std::string& app_name) {
  need_catalog();
  const std::int32_t n = count();
  for (std::int32_t i = 0; i < n; ++i) {
    ComPtr<au::IDispatch> item =
        object_of(late(apps_.get(), "Item", au::DISPATCH_PROPERTYGET | au::DISPATCH_METHOD, {Variant::i4(i)}), "Item");
    if (name_of(item.get()) == app_name) {  // exact, case-sensitive
      app_ = std::move(item);
      return true;
    }
  }
  return false;
}

std::string COMAdminCatalogWrapper::GetAppValue(std::string& value_name) {
  need_app();
  return text_of(late(app_.get(), "Value", au::DISPATCH_PROPERTYGET, {Variant::string(value_name)}));
}

void COMAdminCatalogWrapper::SetAppValue(std::string& value_name, std::string& value) {
  need_app();
  late(app_.get(), "Value", au::DISPATCH_PROPERTYPUT, {Variant::string(value_name), Variant::string(value)});
}

void COMAdminCatalogWrapper::SaveChanges() {
  need_catalog();
  late(apps_.get(), "SaveChanges", au::DISPATCH_METHOD, {});
}

void COMAdminCatalogWrapper::Remove() {
  need_catalog();
  const std::int32_t n = count();
  if (n == 0) return;
  need_app();
  const std::string name = name_of(app_.get());
  for (std::int32_t i = 0; i < n; ++i) {
    ComPtr<au::IDispatch> item =
        object_of(late(apps_.get(), "Item", au::DISPATCH_PROPERTYGET | au::DISPATCH_METHOD, {Variant::i4(i)}), "Item");
    if (name_of(item.get()) == name) {
      late(apps_.get(), "Remove", au::DISPATCH_METHOD, {Variant::i4(i)});
      app_.reset();
      return;
    }
  }
}

void COMAdminCatalogWrapper::ExportApplication(std::string& destination) {
  std::int32_t options = kExportOptions;
  ExportApplicationEX(destination, options);
}

void COMAdminCatalogWrapper::ExportApplicationEX(std::string& destination, std::int32_t& options) {
  need_app();
  late(catalog_.get(), "ExportApplication", au::DISPATCH_METHOD,
       {Variant::string(name_of(app_.get())), Variant::string(destination), Variant::i4(options)});
}

void COMAdminCatalogWrapper::StartApp() {
  need_app();
  late(catalog_.get(), "StartApplication", au::DISPATCH_METHOD, {Variant::string(name_of(app_.get()))});
}

void COMAdminCatalogWrapper::StopApp() {
  need_app();
  late(catalog_.get(), "ShutdownApplication", au::DISPATCH_METHOD, {Variant::string(name_of(app_.get()))});
}

}  // namespace quorin::austrel
