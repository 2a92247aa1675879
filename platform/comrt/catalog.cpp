// The catalog objects (catalog, "Applications" collection, application), the application
// properties kept under HKEY_CLASSES_ROOT\AppID\{id}, the installation file and its install.
#include "platform/comrt/catalog.h"

#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <vector>

#include "platform/automation/bstr.h"
#include "platform/automation/coerce.h"
#include "platform/automation/dispatch_object.h"
#include "platform/comrt/registration.h"
#include "platform/runtime/strings.h"
#include "platform/win/environment.h"
#include "platform/win/paths.h"

namespace platform::comrt {

using namespace automation;
namespace fs = std::filesystem;
using win::ErrorCode;
using win::RegValue;
using Json = nlohmann::json;

// {6B2E4F10-3A5C-4E8B-9D21-7C0F5A3E9B01}
const CLSID CLSID_COMAdminCatalog{0x6B2E4F10, 0x3A5C, 0x4E8B, {0x9D, 0x21, 0x7C, 0x0F, 0x5A, 0x3E, 0x9B, 0x01}};

namespace {

const std::string kAppIdRoot = std::string(classes_root) + "\\AppID";
const std::string kClsidRoot = std::string(classes_root) + "\\CLSID";
// The start / shutdown state, beside the properties; never exported.
constexpr const char* kStateValue = "QuorinState";
constexpr const char* kStarted = "ativa";
constexpr const char* kShutDown = "desligada";
constexpr const char* kRegistered = "registrada";
constexpr const char* kFileFormat = "quorin-application";
constexpr int kFileVersion = 1;

// ---------------------------------------------------------------------------------------------
// Properties

enum class PropKind { name, id, text, number, boolean };

struct PropDef {
  const char* name;
  PropKind kind;
  std::int32_t min = 0, max = 0;  // numbers
  std::uint32_t fallback = 0;     // numbers and booleans not stored yet
};

// Activation: 0 in the caller's process (a library application), 1 in a server process.
// ShutdownAfter: minutes idle before a server application stops.
const PropDef kProps[] = {
    {"Name", PropKind::name},
    {"ID", PropKind::id},
    {"Description", PropKind::text},
    {"Activation", PropKind::number, 0, 1, 0},
    {"ShutdownAfter", PropKind::number, 0, 1440, 3},
    {"RunForever", PropKind::boolean, 0, 0, 0},
    {"Changeable", PropKind::boolean, 0, 0, 1},
    {"Deleteable", PropKind::boolean, 0, 0, 1},
};

const PropDef* find_prop(std::string_view name) {
  for (const PropDef& p : kProps)
    if (rt::lower(p.name) == rt::lower(name)) return &p;
  return nullptr;
}

std::string prop_list() {
  std::string s;
  for (const PropDef& p : kProps) s += (s.empty() ? "" : ", ") + std::string(p.name);
  return s;
}

// The store's value name of a property: the key's default value holds the name.
std::string value_name(const PropDef& p) { return p.kind == PropKind::name ? std::string() : p.name; }

std::string text_of(win::Registry& r, const std::string& key, const std::string& name) {
  auto v = r.get_value(key, name);
  if (!v) return {};
  auto s = v.value().as_string();
  return s ? s.value() : std::string();
}

std::string sz_of(const RegValue* v) {
  if (!v) return {};
  auto s = v->as_string();
  return s ? s.value() : std::string();
}

std::optional<std::uint32_t> dword_of(const RegValue* v) {
  if (!v) return std::nullopt;
  auto n = v->as_dword();
  if (!n) return std::nullopt;
  return n.value();
}

// One application as the catalog sees it: its stored properties and those changed since.
struct AppRecord {
  std::string id;                        // "{...}"
  std::map<std::string, RegValue> stored;   // by property name, as read
  std::map<std::string, RegValue> pending;  // changes waiting for SaveChanges
  bool loaded = false;                      // the properties besides the name were read
  const RegValue* current(const PropDef& p) const {
    if (auto it = pending.find(p.name); it != pending.end()) return &it->second;
    if (auto it = stored.find(p.name); it != stored.end()) return &it->second;
    return nullptr;
  }
  std::string name() const {
    return sz_of(current(kProps[0]));
  }
};

std::string app_key(const std::string& id) { return kAppIdRoot + "\\" + id; }

// Populate reads the names; the other properties are read the first time one is needed.
std::shared_ptr<AppRecord> read_app(win::Registry& r, const std::string& id) {
  auto app = std::make_shared<AppRecord>();
  app->id = id;
  if (auto v = r.get_value(app_key(id), "")) app->stored[kProps[0].name] = v.value();
  return app;
}

void read_properties(win::Registry& r, AppRecord& app) {
  for (const PropDef& p : kProps) {
    if (p.kind == PropKind::id || p.kind == PropKind::name) continue;
    if (auto v = r.get_value(app_key(app.id), value_name(p))) app.stored[p.name] = v.value();
  }
  app.loaded = true;
}

std::vector<std::shared_ptr<AppRecord>> read_apps(win::Registry& r) {
  std::vector<std::shared_ptr<AppRecord>> out;
  auto ids = r.subkeys(kAppIdRoot);
  if (!ids) return out;
  for (const std::string& id : ids.value()) out.push_back(read_app(r, id));
  return out;
}

// The CLSIDs whose AppID is `id`.
std::vector<std::string> classes_of(win::Registry& r, const std::string& id) {
  std::vector<std::string> out;
  auto clsids = r.subkeys(kClsidRoot);
  if (!clsids) return out;
  for (const std::string& c : clsids.value())
    if (rt::lower(text_of(r, kClsidRoot + "\\" + c, "AppID")) == rt::lower(id)) out.push_back(c);
  return out;
}

// An application named by its ID ("{...}") or, else, by the first of that exact name.
std::string find_app(win::Registry& r, const std::string& name_or_id) {
  auto ids = r.subkeys(kAppIdRoot);
  if (!ids) return {};
  if (GUID::parse(name_or_id)) {
    for (const std::string& id : ids.value())
      if (rt::lower(id) == rt::lower(name_or_id)) return id;
    return {};
  }
  for (const std::string& id : ids.value())
    if (text_of(r, app_key(id), "") == name_or_id) return id;
  return {};
}

// A property's value as a caller reads it.
Variant to_variant(const PropDef& p, const AppRecord& app) {
  if (p.kind == PropKind::id) return Variant::string(app.id);
  const RegValue* v = app.current(p);
  if (p.kind == PropKind::name || p.kind == PropKind::text) {
    return Variant::string(sz_of(v));
  }
  const std::uint32_t x = dword_of(v).value_or(p.fallback);
  if (p.kind == PropKind::boolean) return Variant::boolean(x != 0);
  return Variant::i4(static_cast<std::int32_t>(x));
}

// The stored form of a value a caller assigns, or the reason it is refused.
std::optional<RegValue> from_variant(const PropDef& p, const VARIANT& in, std::string* why) {
  Variant v;
  if (FAILED(VariantCopyInd(v.get(), &in))) {
    *why = "valor ilegível";
    return std::nullopt;
  }
  switch (p.kind) {
    case PropKind::id:
      *why = "a propriedade ID só pode ser lida";
      return std::nullopt;
    case PropKind::name:
    case PropKind::text: {
      auto text = v.to_text();
      if (!text) {
        *why = "a propriedade " + std::string(p.name) + " pede um texto";
        return std::nullopt;
      }
      if (p.kind == PropKind::name && text->empty()) {
        *why = "o nome da aplicação não pode ser vazio";
        return std::nullopt;
      }
      return RegValue::sz(*text);
    }
    case PropKind::boolean: {
      if (auto text = v.to_text(); text && v.vt() == VT_BSTR) {
        const std::string t = rt::lower(*text);
        if (t == "true" || t == "1" || t == "-1") return RegValue::dword(1);
        if (t == "false" || t == "0") return RegValue::dword(0);
      } else {
        Variant b;
        if (SUCCEEDED(VariantChangeType(b.get(), v.get(), 0, VT_BOOL))) return RegValue::dword(b.get()->boolVal ? 1 : 0);
      }
      *why = "a propriedade " + std::string(p.name) + " aceita só True ou False";
      return std::nullopt;
    }
    case PropKind::number: {
      Variant n;
      if (FAILED(VariantChangeType(n.get(), v.get(), 0, VT_I4)) || n.get()->lVal < p.min || n.get()->lVal > p.max) {
        *why = "a propriedade " + std::string(p.name) + " aceita só números de " + std::to_string(p.min) + " a " +
               std::to_string(p.max);
        return std::nullopt;
      }
      return RegValue::dword(static_cast<std::uint32_t>(n.get()->lVal));
    }
  }
  return std::nullopt;
}

bool allows_change(const AppRecord& app, const PropDef& flag) {
  return dword_of(app.current(flag)).value_or(flag.fallback) != 0;
}

// ---------------------------------------------------------------------------------------------
// Keys as data: export, install, removal

std::string hex_of(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::optional<std::string> bytes_of(const std::string& hex) {
  if (hex.size() % 2) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int v = 0;
    for (std::size_t k = i; k < i + 2; ++k) {
      const char c = hex[k];
      v <<= 4;
      if (c >= '0' && c <= '9') v |= c - '0';
      else if (c >= 'a' && c <= 'f') v |= c - 'a' + 10;
      else return std::nullopt;
    }
    out += static_cast<char>(v);
  }
  return out;
}

std::string sha256_hex(const std::string& data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr);
  return hex_of(std::string_view(reinterpret_cast<const char*>(md), len));
}

// A key with its values and, after it, its subkeys, depth first.
void dump_tree(win::Registry& r, const std::string& key, Json& keys, bool skip_state) {
  if (!r.key_exists(key)) return;
  Json entry{{"key", key}, {"values", Json::array()}};
  if (auto names = r.value_names(key)) {
    for (const std::string& n : names.value()) {
      if (skip_state && rt::lower(n) == rt::lower(kStateValue)) continue;
      auto v = r.get_value(key, n);
      if (!v) continue;
      entry["values"].push_back(
          Json{{"name", n}, {"type", static_cast<std::uint32_t>(v.value().type)}, {"data", hex_of(v.value().data)}});
    }
  }
  keys.push_back(std::move(entry));
  if (auto subs = r.subkeys(key))
    for (const std::string& s : subs.value()) dump_tree(r, key + "\\" + s, keys, false);
}

// Everything the application's registration wrote: its AppID key, its classes with their
// ProgIDs, and the type libraries and interfaces those classes name.
Json application_keys(win::Registry& r, const std::string& id) {
  Json keys = Json::array();
  dump_tree(r, app_key(id), keys, true);
  std::set<std::string> libids;
  for (const std::string& c : classes_of(r, id)) {
    const std::string key = kClsidRoot + "\\" + c;
    dump_tree(r, key, keys, false);
    for (const char* sub : {"VersionIndependentProgID", "ProgID"}) {
      const std::string progid = text_of(r, key + "\\" + sub, "");
      if (!progid.empty() && progid.find('\\') == std::string::npos)
        dump_tree(r, std::string(classes_root) + "\\" + progid, keys, false);
    }
    const std::string libid = text_of(r, key + "\\TypeLib", "");
    if (!libid.empty() && libid.find('\\') == std::string::npos) libids.insert(libid);
  }
  for (const std::string& libid : libids) {
    dump_tree(r, std::string(classes_root) + "\\TypeLib\\" + libid, keys, false);
    auto ifaces = r.subkeys(std::string(classes_root) + "\\Interface");
    if (!ifaces) continue;
    for (const std::string& i : ifaces.value()) {
      const std::string ikey = std::string(classes_root) + "\\Interface\\" + i;
      if (rt::lower(text_of(r, ikey + "\\TypeLib", "")) == rt::lower(libid)) dump_tree(r, ikey, keys, false);
    }
  }
  return keys;
}

std::vector<std::string> split_key(const std::string& key) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t bs = key.find('\\', start);
    parts.push_back(key.substr(start, bs == std::string::npos ? std::string::npos : bs - start));
    if (bs == std::string::npos) break;
    start = bs + 1;
  }
  return parts;
}

// The key an installed entry replaces as a whole: HKCR\AppID\{x}, HKCR\CLSID\{x},
// HKCR\TypeLib\{x}, HKCR\Interface\{x} or HKCR\<ProgID>. Empty for a key outside them.
std::string anchor_of(const std::string& key) {
  const std::vector<std::string> parts = split_key(key);
  if (parts.size() < 2 || parts[0] != classes_root) return {};
  for (const std::string& p : parts)
    if (p.empty()) return {};
  static const char* categories[] = {"appid", "clsid", "typelib", "interface"};
  bool category = false;
  for (const char* c : categories) category = category || rt::lower(parts[1]) == c;
  if (!category) return parts[0] + "\\" + parts[1];
  if (parts.size() < 3) return {};
  return parts[0] + "\\" + parts[1] + "\\" + parts[2];
}

// Removes an application's classes, their ProgIDs and its AppID key (the type library stays
// registered, as module unregistration leaves it).
ErrorCode remove_application(win::Registry& r, const std::string& id) {
  for (const std::string& c : classes_of(r, id)) {
    const std::string key = kClsidRoot + "\\" + c;
    for (const char* sub : {"VersionIndependentProgID", "ProgID"}) {
      const std::string progid = text_of(r, key + "\\" + sub, "");
      const std::string pkey = std::string(classes_root) + "\\" + progid;
      if (!progid.empty() && progid.find('\\') == std::string::npos && r.key_exists(pkey))
        if (ErrorCode e = r.delete_key(pkey)) return e;
    }
    if (ErrorCode e = r.delete_key(key)) return e;
  }
  if (r.key_exists(app_key(id)))
    if (ErrorCode e = r.delete_key(app_key(id))) return e;
  return win::error_success;
}

std::string store_error(ErrorCode e) { return "o registro recusou a gravação (erro " + std::to_string(e) + ")"; }

// ---------------------------------------------------------------------------------------------
// The automation objects

// A dispatch object whose refusals carry a text: with an EXCEPINFO the caller gets
// DISP_E_EXCEPTION with the status and the text, without one the status alone.
class CatalogDispatch : public DispatchObject {
 public:
  HRESULT Invoke(DISPID member, const IID& riid, LCID lcid, std::uint16_t flags, DISPPARAMS* params,
                 VARIANT* result, EXCEPINFO* excep, std::uint32_t* arg_err) override {
    error_.clear();
    HRESULT hr = DispatchObject::Invoke(member, riid, lcid, flags, params, result, excep, arg_err);
    if (FAILED(hr) && !error_.empty() && excep) {
      clear_excepinfo(excep);
      excep->scode = hr;
      excep->bstrSource = bstr_from_utf8(catalog_progid);
      excep->bstrDescription = bstr_from_utf8(error_);
      return DISP_E_EXCEPTION;
    }
    return hr;
  }

 protected:
  HRESULT refuse(HRESULT hr, std::string text) {
    error_ = std::move(text);
    return hr;
  }
  // The store, open for one call; a refusal with its text when it cannot be opened.
  HRESULT open_store(std::optional<win::Registry>* out) {
    auto r = open_process_registry();
    if (!r) return refuse(E_FAIL, "o registro não pôde ser aberto (erro " + std::to_string(r.error()) + ")");
    out->emplace(std::move(r.value()));
    return S_OK;
  }
  HRESULT check_administrator() {
    const std::string why = administration_refusal(process_registry_file(), ::geteuid());
    return why.empty() ? S_OK : refuse(E_ACCESSDENIED, why);
  }
  HRESULT load(AppRecord& app) {
    if (app.loaded) return S_OK;
    std::optional<win::Registry> r;
    if (HRESULT hr = open_store(&r); FAILED(hr)) return hr;
    read_properties(*r, app);
    return S_OK;
  }
  HRESULT text_arg(const DispatchCall& call, std::size_t i, std::string* out, const char* what) {
    Variant v;
    std::optional<std::string> text;
    if (SUCCEEDED(VariantCopyInd(v.get(), call.args[i]))) text = v.to_text();
    if (!text) return refuse(DISP_E_TYPEMISMATCH, std::string(what) + " deve ser um texto");
    *out = *text;
    return S_OK;
  }
  HRESULT int_arg(const DispatchCall& call, std::size_t i, std::int32_t* out, const char* what) {
    Variant v, n;
    if (FAILED(VariantCopyInd(v.get(), call.args[i])) || FAILED(VariantChangeType(n.get(), v.get(), 0, VT_I4)))
      return refuse(DISP_E_TYPEMISMATCH, std::string(what) + " deve ser um número inteiro");
    *out = n.get()->lVal;
    return S_OK;
  }

 private:
  std::string error_;
};

class Application : public CatalogDispatch {
 public:
  explicit Application(std::shared_ptr<AppRecord> app) : app_(std::move(app)) {
    add_member("Name", [this](const DispatchCall& call, VARIANT* result) -> HRESULT {
      if (call.is_put() || !call.args.empty()) return DISP_E_BADPARAMCOUNT;
      *result = Variant::string(app_->name()).detach();
      return S_OK;
    });
    add_member("Key", [this](const DispatchCall& call, VARIANT* result) -> HRESULT {
      if (call.is_put() || !call.args.empty()) return DISP_E_BADPARAMCOUNT;
      *result = Variant::string(app_->id).detach();
      return S_OK;
    });
    add_member("Value", [this](const DispatchCall& call, VARIANT* result) -> HRESULT {
      if (call.args.size() != 1) return DISP_E_BADPARAMCOUNT;
      std::string name;
      if (HRESULT hr = text_arg(call, 0, &name, "o nome da propriedade"); FAILED(hr)) return hr;
      const PropDef* p = find_prop(name);
      if (!p)
        return refuse(COMADMIN_E_REFUSED, "propriedade desconhecida da aplicação: '" + name + "' (conhecidas: " +
                                              prop_list() + ")");
      if (HRESULT hr = load(*app_); FAILED(hr)) return hr;
      if (!call.is_put()) {
        *result = to_variant(*p, *app_).detach();
        return S_OK;
      }
      if (rt::lower(p->name) != "changeable" && !allows_change(*app_, *find_prop("Changeable")))
        return refuse(COMADMIN_E_REFUSED, "a aplicação '" + app_->name() + "' não admite alterações (Changeable)");
      std::string why;
      std::optional<RegValue> v = from_variant(*p, *call.put_value, &why);
      if (!v) return refuse(COMADMIN_E_REFUSED, "valor recusado: " + why);
      app_->pending[p->name] = std::move(*v);
      return S_OK;
    }, DISPID_VALUE);
  }

 private:
  std::shared_ptr<AppRecord> app_;
};

class Applications : public CatalogDispatch {
 public:
  Applications() {
    add_member("Populate", [this](const DispatchCall& call, VARIANT*) -> HRESULT {
      if (!call.args.empty()) return DISP_E_BADPARAMCOUNT;
      std::optional<win::Registry> r;
      if (HRESULT hr = open_store(&r); FAILED(hr)) return hr;
      items_ = read_apps(*r);
      removed_.clear();
      return S_OK;
    });
    add_member("Count", [this](const DispatchCall& call, VARIANT* result) -> HRESULT {
      if (!call.args.empty()) return DISP_E_BADPARAMCOUNT;
      *result = Variant::i4(static_cast<std::int32_t>(items_.size())).detach();
      return S_OK;
    });
    add_member("Item", [this](const DispatchCall& call, VARIANT* result) -> HRESULT {
      if (call.args.size() != 1) return DISP_E_BADPARAMCOUNT;
      std::int32_t i = 0;
      if (HRESULT hr = index(call, &i); FAILED(hr)) return hr;
      ComPtr<Application> app = make_com<Application>(items_[static_cast<std::size_t>(i)]);
      *result = Variant::dispatch(app.get()).detach();
      return S_OK;
    }, DISPID_VALUE);
    add_member("Remove", [this](const DispatchCall& call, VARIANT*) -> HRESULT {
      if (call.args.size() != 1) return DISP_E_BADPARAMCOUNT;
      std::int32_t i = 0;
      if (HRESULT hr = index(call, &i); FAILED(hr)) return hr;
      auto it = items_.begin() + i;
      if (HRESULT hr = load(**it); FAILED(hr)) return hr;
      if (!allows_change(**it, *find_prop("Deleteable")))
        return refuse(COMADMIN_E_REFUSED, "a aplicação '" + (*it)->name() + "' não pode ser removida (Deleteable)");
      removed_.push_back(*it);
      items_.erase(it);
      return S_OK;
    });
    add_member("SaveChanges", [this](const DispatchCall& call, VARIANT* result) -> HRESULT {
      if (!call.args.empty()) return DISP_E_BADPARAMCOUNT;
      return save(result);
    });
  }

 private:
  HRESULT index(const DispatchCall& call, std::int32_t* i) {
    if (HRESULT hr = int_arg(call, 0, i, "o índice"); FAILED(hr)) return hr;
    if (*i < 0 || static_cast<std::size_t>(*i) >= items_.size())
      return refuse(E_INVALIDARG, "índice " + std::to_string(*i) + " fora da coleção (0 a " +
                                      std::to_string(static_cast<std::int64_t>(items_.size()) - 1) + ")");
    return S_OK;
  }

  // Every pending change and removal in one transaction; the count of applications saved.
  HRESULT save(VARIANT* result) {
    std::int32_t count = static_cast<std::int32_t>(removed_.size());
    for (const auto& a : items_) count += a->pending.empty() ? 0 : 1;
    if (count > 0) {
      if (HRESULT hr = check_administrator(); FAILED(hr)) return hr;
      std::optional<win::Registry> r;
      if (HRESULT hr = open_store(&r); FAILED(hr)) return hr;
      ErrorCode e = r->transact([&](win::Registry& reg) -> ErrorCode {
        for (const auto& a : removed_)
          if (ErrorCode err = remove_application(reg, a->id)) return err;
        for (const auto& a : items_) {
          if (a->pending.empty()) continue;
          // An application removed by someone else since Populate is not brought back.
          if (!reg.key_exists(app_key(a->id))) return win::error_file_not_found;
          for (const auto& [name, value] : a->pending)
            if (ErrorCode err = reg.set_value(app_key(a->id), value_name(*find_prop(name)), value)) return err;
        }
        return win::error_success;
      });
      if (e == win::error_file_not_found)
        return refuse(COMADMIN_E_REFUSED, "uma aplicação alterada já não está no catálogo; nada foi gravado");
      if (e != win::error_success) return refuse(E_FAIL, store_error(e) + "; nada foi gravado");
      for (const auto& a : items_) {
        for (auto& [name, value] : a->pending) a->stored[name] = std::move(value);
        a->pending.clear();
      }
      removed_.clear();
    }
    *result = Variant::i4(count).detach();
    return S_OK;
  }

  std::vector<std::shared_ptr<AppRecord>> items_;
  std::vector<std::shared_ptr<AppRecord>> removed_;
};

class Catalog : public CatalogDispatch {
 public:
  Catalog() {
    add_member("Connect", [this](const DispatchCall& call, VARIANT*) -> HRESULT {
      if (call.args.size() != 1) return DISP_E_BADPARAMCOUNT;
      std::string machine;
      if (HRESULT hr = text_arg(call, 0, &machine, "o nome da máquina"); FAILED(hr)) return hr;
      const std::string m = rt::lower(machine);
      if (m != "" && m != "localhost" && m != "127.0.0.1" && m != "::1" && m != "[::1]")
        return refuse(E_ACCESSDENIED, "o catálogo administra só a máquina local (localhost, 127.0.0.1 ou ::1), não '" +
                                          machine + "'");
      connected_ = true;
      return S_OK;
    });
    add_member("GetCollection", [this](const DispatchCall& call, VARIANT* result) -> HRESULT {
      if (call.args.size() != 1) return DISP_E_BADPARAMCOUNT;
      if (HRESULT hr = need_connection(); FAILED(hr)) return hr;
      std::string name;
      if (HRESULT hr = text_arg(call, 0, &name, "o nome da coleção"); FAILED(hr)) return hr;
      if (rt::lower(name) != "applications")
        return refuse(E_INVALIDARG, "coleção desconhecida do catálogo: '" + name + "' (há só Applications)");
      ComPtr<Applications> apps = make_com<Applications>();
      *result = Variant::dispatch(apps.get()).detach();
      return S_OK;
    });
    add_member("ExportApplication", [this](const DispatchCall& call, VARIANT*) -> HRESULT {
      if (call.args.size() != 3) return DISP_E_BADPARAMCOUNT;
      if (HRESULT hr = need_connection(); FAILED(hr)) return hr;
      std::string app, file;
      std::int32_t options = 0;
      if (HRESULT hr = text_arg(call, 0, &app, "a aplicação"); FAILED(hr)) return hr;
      if (HRESULT hr = text_arg(call, 1, &file, "o arquivo"); FAILED(hr)) return hr;
      if (HRESULT hr = int_arg(call, 2, &options, "as opções"); FAILED(hr)) return hr;
      return export_application(app, file, options);
    });
    add_member("StartApplication", [this](const DispatchCall& call, VARIANT*) -> HRESULT {
      return set_state(call, kStarted);
    });
    add_member("ShutdownApplication", [this](const DispatchCall& call, VARIANT*) -> HRESULT {
      return set_state(call, kShutDown);
    });
  }

 private:
  HRESULT need_connection() {
    return connected_ ? S_OK : refuse(E_UNEXPECTED, "o catálogo não está conectado (chame Connect)");
  }

  HRESULT lookup(win::Registry& r, const std::string& app, std::string* id) {
    *id = find_app(r, app);
    if (id->empty()) return refuse(COMADMIN_E_REFUSED, "aplicação não encontrada no catálogo: '" + app + "'");
    return S_OK;
  }

  HRESULT set_state(const DispatchCall& call, const char* state) {
    if (call.args.size() != 1) return DISP_E_BADPARAMCOUNT;
    if (HRESULT hr = need_connection(); FAILED(hr)) return hr;
    std::string app, id;
    if (HRESULT hr = text_arg(call, 0, &app, "a aplicação"); FAILED(hr)) return hr;
    if (HRESULT hr = check_administrator(); FAILED(hr)) return hr;
    std::optional<win::Registry> r;
    if (HRESULT hr = open_store(&r); FAILED(hr)) return hr;
    if (HRESULT hr = lookup(*r, app, &id); FAILED(hr)) return hr;
    if (ErrorCode e = r->set_value(app_key(id), kStateValue, RegValue::sz(state))) return refuse(E_FAIL, store_error(e));
    return S_OK;
  }

  HRESULT export_application(const std::string& app, const std::string& file, std::int32_t options) {
    if (options & ~(export_users | export_overwrite | export_in_10_format))
      return refuse(E_INVALIDARG, "opções de exportação não suportadas: " + std::to_string(options) +
                                      " (aceitas: 1 usuários, 4 sobrescrever, 16 formato 1.0)");
    if (file.empty()) return refuse(E_INVALIDARG, "falta o arquivo de destino da exportação");
    std::optional<win::Registry> r;
    if (HRESULT hr = open_store(&r); FAILED(hr)) return hr;
    std::string id;
    if (HRESULT hr = lookup(*r, app, &id); FAILED(hr)) return hr;

    Json content{{"format", kFileFormat},
                 {"version", kFileVersion},
                 {"application", {{"id", id}, {"name", text_of(*r, app_key(id), "")}}},
                 {"keys", application_keys(*r, id)}};
    Json doc = content;
    doc["digest"] = "sha256:" + sha256_hex(content.dump());

    // The destination is a path of the drive; a new file appears whole or not at all.
    win::ProcessEnvironment env;
    const fs::path target = win::DriveMap(env).map_path(file);
    std::error_code ec;
    if (fs::is_directory(target, ec)) return refuse(E_INVALIDARG, "o destino é uma pasta: " + file);
    const bool overwrite = (options & export_overwrite) != 0;
    if (!overwrite && fs::exists(target, ec))
      return refuse(COMADMIN_E_REFUSED, "o arquivo já existe: " + file + " (use a opção 4 para sobrescrever)");
    const fs::path temp = target.parent_path() / ("." + target.filename().string() + ".tmp" + std::to_string(::getpid()));
    {
      std::ofstream out(temp, std::ios::binary | std::ios::trunc);
      out << doc.dump(1) << "\n";
      out.close();
      if (!out) {
        fs::remove(temp, ec);
        return refuse(E_FAIL, "o arquivo não pôde ser gravado: " + file);
      }
    }
    if (overwrite) {
      fs::rename(temp, target, ec);
    } else if (::link(temp.c_str(), target.c_str()) != 0) {  // refuses a file made meanwhile
      ec = std::error_code(errno, std::generic_category());
    }
    std::error_code ignored;
    if (!overwrite || ec) fs::remove(temp, ignored);
    if (ec) return refuse(E_FAIL, "o arquivo não pôde ser gravado: " + file + " (" + ec.message() + ")");
    return S_OK;
  }

  bool connected_ = false;
};

}  // namespace

HRESULT create_catalog(IDispatch** out) {
  if (!out) return E_POINTER;
  ComPtr<Catalog> catalog = make_com<Catalog>();
  return catalog->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(out));
}

fs::path process_registry_file() {
  win::ProcessEnvironment env;
  return win::DriveMap(env).root() / "registry.db";
}

std::string administration_refusal(const fs::path& store_file, uid_t uid) {
  struct stat st {};
  if (::stat(store_file.c_str(), &st) != 0) return "o registro " + store_file.string() + " não existe";
  if (st.st_uid != uid)
    return "só o dono do registro " + store_file.string() + " (usuário " + std::to_string(st.st_uid) +
           ") pode administrar o catálogo";
  if (!(st.st_mode & S_IWUSR))
    return "o registro " + store_file.string() + " é só de leitura: o catálogo não admite alterações";
  return {};
}

std::string application_state(win::Registry& registry, const std::string& appid) {
  if (!registry.key_exists(app_key(appid))) return {};
  const std::string s = text_of(registry, app_key(appid), kStateValue);
  return s.empty() ? kRegistered : s;
}

HRESULT check_application_enabled(win::Registry& registry, const CLSID& clsid) {
  const std::string appid = text_of(registry, clsid_key(clsid), "AppID");
  if (appid.empty()) return S_OK;
  return text_of(registry, app_key(appid), kStateValue) == kShutDown ? CO_E_APPDISABLED : S_OK;
}

HRESULT install_application(const fs::path& file, win::Registry& registry, std::string* error) {
  auto refuse = [&](const std::string& text) {
    if (error) *error = file.string() + ": " + text;
    return COMADMIN_E_REFUSED;
  };
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  if (ec) return refuse("o arquivo não pode ser lido");
  if (size > 64u * 1024 * 1024) return refuse("o arquivo é grande demais para uma instalação");
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  Json doc = Json::parse(text.str(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return refuse("não é um arquivo de instalação (JSON inválido)");
  if (doc.value("format", "") != kFileFormat) return refuse("não é um arquivo de instalação de aplicação");
  if (!doc.contains("version") || !doc["version"].is_number_integer() || doc["version"].get<int>() != kFileVersion)
    return refuse("versão do arquivo não suportada (esperada " + std::to_string(kFileVersion) + ")");
  if (!doc.contains("digest") || !doc["digest"].is_string()) return refuse("falta o resumo (digest) do arquivo");
  const std::string digest = doc["digest"].get<std::string>();
  Json content = doc;
  content.erase("digest");
  if (digest != "sha256:" + sha256_hex(content.dump())) return refuse("o resumo não confere: o arquivo foi alterado");
  if (!content.contains("keys") || !content["keys"].is_array()) return refuse("faltam as chaves da aplicação");

  struct Entry {
    std::string key;
    std::vector<std::pair<std::string, RegValue>> values;
  };
  std::vector<Entry> entries;
  std::vector<std::string> anchors;
  for (const Json& k : content["keys"]) {
    if (!k.is_object() || !k.contains("key") || !k["key"].is_string() || !k.contains("values") ||
        !k["values"].is_array())
      return refuse("chave malformada");
    Entry e{k["key"].get<std::string>(), {}};
    const std::string anchor = anchor_of(e.key);
    if (anchor.empty()) return refuse("chave fora do registro de classes: " + e.key);
    if (std::find(anchors.begin(), anchors.end(), anchor) == anchors.end()) anchors.push_back(anchor);
    for (const Json& v : k["values"]) {
      if (!v.is_object() || !v.contains("name") || !v["name"].is_string() || !v.contains("type") ||
          !v["type"].is_number_unsigned() || !v.contains("data") || !v["data"].is_string())
        return refuse("valor malformado em " + e.key);
      auto bytes = bytes_of(v["data"].get<std::string>());
      if (!bytes) return refuse("dados malformados em " + e.key);
      const std::uint32_t type = v["type"].get<std::uint32_t>();
      if (type != 0 && type != 1 && type != 2 && type != 3 && type != 4 && type != 7 && type != 11)
        return refuse("tipo de valor desconhecido em " + e.key);
      RegValue value{static_cast<win::RegType>(type), *bytes};
      e.values.emplace_back(v["name"].get<std::string>(), std::move(value));
    }
    entries.push_back(std::move(e));
  }
  ErrorCode e = registry.transact([&](win::Registry& r) -> ErrorCode {
    for (const std::string& a : anchors)
      if (r.key_exists(a))
        if (ErrorCode err = r.delete_key(a)) return err;
    for (const Entry& entry : entries) {
      if (ErrorCode err = r.create_key(entry.key)) return err;
      for (const auto& [name, value] : entry.values)
        if (ErrorCode err = r.set_value(entry.key, name, value)) return err;
    }
    return win::error_success;
  });
  if (e != win::error_success) return refuse(store_error(e) + "; nada foi instalado");
  return S_OK;
}

}  // namespace platform::comrt
