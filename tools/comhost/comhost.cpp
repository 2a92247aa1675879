// comhost: the command-line host that plays what the web server, the page, COM+ and the
// registration tool did. It registers and unregisters component modules, lists the registered
// classes with their members and the catalog's applications with their state, installs an
// application file the catalog exported, and calls members of a class late bound inside one object
// context made of the ASP values given on the command line, printing one JSON line per call and
// a last one saying how the context's unit of work ended. It also sets, reads and deletes single
// values of the drive's registry store (the keys the stand-ins of outside programs read).
#include "tools/comhost/comhost.h"
#include "tools/comhost/serve.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <sstream>

#include <unistd.h>

#include "platform/asp/request_context.h"
#include "platform/automation/coerce.h"
#include "platform/automation/com_ptr.h"
#include "platform/automation/date.h"
#include "platform/automation/dispatch_args.h"
#include "platform/automation/safearray.h"
#include "platform/comrt/activation.h"
#include "platform/comrt/catalog.h"
#include "platform/comrt/context.h"
#include "platform/comrt/conversion.h"
#include "platform/comrt/registration.h"
#include "platform/runtime/object.h"
#include "platform/runtime/strings.h"
#include "platform/win/environment.h"
#include "platform/win/errors.h"
#include "platform/win/paths.h"
#include "platform/win/registry.h"

namespace quorin::comhost {

namespace au = platform::automation;
namespace comrt = platform::comrt;
using au::ComPtr;
using au::HRESULT;
using au::FAILED;
using au::SUCCEEDED;

namespace {

std::string hex(HRESULT hr) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(hr));
  return buf;
}

std::string json_string(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string base64(const std::vector<std::uint8_t>& bytes) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t n = static_cast<std::uint32_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<std::uint32_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= bytes[i + 2];
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? alphabet[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? alphabet[n & 63] : '=';
  }
  return out;
}

// nullopt for a DATE outside the automation range (or not a number): it has no text.
std::optional<std::string> date_text(au::DATE d) {
  auto dt = au::to_rt_datetime(d);
  if (!dt) return std::nullopt;
  return dt->to_string();
}

}  // namespace

void attach_request(comrt::ObjectContext& context, const std::shared_ptr<platform::asp::RequestContext>& request) {
  context.attach(request);
  for (const char* name : {"Session", "Request", "Response", "Server", "Application"})
    context.set_item(name, request->item(name));
}

// A VARIANT as JSON: texts as strings, numbers as numbers, booleans, dates as
// "yyyy-mm-dd hh:mm:ss.ffffff", byte arrays as base64 text, string arrays as arrays, objects as
// {"object": class name}, empty and null as null.
std::string variant_json(const au::VARIANT& in) {
  au::Variant v;
  if (FAILED(au::VariantCopyInd(v.get(), &in))) return "null";
  const au::VARIANT& x = *v.get();
  switch (x.vt) {
    case au::VT_EMPTY:
    case au::VT_NULL: return "null";
    case au::VT_BSTR: return json_string(au::bstr_to_utf8(x.bstrVal));
    case au::VT_BOOL: return x.boolVal ? "true" : "false";
    case au::VT_I2: return std::to_string(x.iVal);
    case au::VT_I4: return std::to_string(x.lVal);
    case au::VT_UI4: return std::to_string(x.ulVal);
    case au::VT_I8: return std::to_string(x.llVal);
    case au::VT_UI1: return std::to_string(x.bVal);
    case au::VT_R4:
    case au::VT_R8: {
      double d = x.vt == au::VT_R4 ? x.fltVal : x.dblVal;
      std::ostringstream s;
      s.precision(15);
      s << d;
      return s.str();
    }
    case au::VT_DATE: {
      auto text = date_text(x.date);
      return text ? json_string(*text) : "null";
    }
    case au::VT_ERROR: return std::to_string(x.scode);
    case au::VT_DISPATCH: {
      if (!x.pdispVal) return "null";
      ComPtr<comrt::IRuntimeObject> ours;
      if (SUCCEEDED(x.pdispVal->QueryInterface(comrt::IID_IRuntimeObject, reinterpret_cast<void**>(ours.out()))) &&
          ours && ours->runtime_object())
        return "{\"object\": " + json_string(ours->runtime_object()->class_name()) + "}";
      return "{\"object\": null}";
    }
    case au::VT_ARRAY | au::VT_UI1: {
      std::vector<std::uint8_t> bytes;
      if (FAILED(au::read_byte_array(x.parray, &bytes))) return "null";
      return json_string(base64(bytes));
    }
    case au::VT_ARRAY | au::VT_BSTR: {
      std::vector<std::string> texts;
      if (FAILED(au::read_string_array(x.parray, &texts))) return "null";
      std::string out = "[";
      for (std::size_t i = 0; i < texts.size(); ++i) out += (i ? ", " : "") + json_string(texts[i]);
      return out + "]";
    }
    default: return "null";
  }
}

namespace {

// A date (also behind a reference) that has no text: outside the automation range or no number.
bool date_out_of_range(const au::VARIANT& in) {
  au::Variant v;
  if (FAILED(au::VariantCopyInd(v.get(), &in))) return false;
  return v.get()->vt == au::VT_DATE && !date_text(v.get()->date);
}

// The status a member answers when a runtime error escaped it.
constexpr HRESULT kUnhandledError = -8319;

// The last line of a call: how the object context's unit of work ended.
// {"work": "committed" | "rolled back" | "partly committed", "vote": "commit" | "abort",
//  "committed": N, "rolled_back": N, "errors": [texts]}
std::string work_json(const comrt::WorkResult& r) {
  std::string errors = "[";
  for (std::size_t e = 0; e < r.errors.size(); ++e) errors += (e ? ", " : "") + json_string(r.errors[e]);
  errors += "]";
  return std::string("{\"work\": ") + json_string(comrt::outcome_name(r.outcome)) + ", \"vote\": \"" +
         (r.voted_commit ? "commit" : "abort") + "\", \"committed\": " + std::to_string(r.committed) +
         ", \"rolled_back\": " + std::to_string(r.rolled_back) + ", \"errors\": " + errors + "}";
}

// The work ended as the vote asked: everything committed on a commit vote, no failure at all.
bool work_as_voted(const comrt::WorkResult& r) {
  return r.errors.empty() && (!r.voted_commit || r.outcome == comrt::WorkOutcome::Committed);
}

int fail(std::ostream& err, const std::string& text) {
  err << "comhost: " << text << "\n";
  return 2;
}

// Makes a text argument into the declared automation type of a parameter.
HRESULT text_to_argument(const std::string& text, au::VARTYPE vt, au::Variant* out) {
  const au::VARTYPE base = static_cast<au::VARTYPE>(vt & ~au::VT_BYREF);
  if (base == (au::VT_ARRAY | au::VT_UI1)) {
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    *out = au::Variant::array(au::make_byte_array(bytes).release());
    return au::S_OK;
  }
  if (base == (au::VT_ARRAY | au::VT_BSTR)) {  // comma-separated elements
    std::vector<std::string> parts;
    if (!text.empty()) {
      std::size_t start = 0;
      for (;;) {
        std::size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    }
    *out = au::Variant::array(au::make_string_array(parts).release());
    return au::S_OK;
  }
  if (base == au::VT_DISPATCH || base == au::VT_UNKNOWN) return au::DISP_E_TYPEMISMATCH;
  au::Variant source = au::Variant::string(text);
  if (base == au::VT_VARIANT || base == au::VT_BSTR) {
    *out = std::move(source);
    return au::S_OK;
  }
  au::Variant converted;
  if (HRESULT hr = au::VariantChangeType(converted.get(), source.get(), 0, base); FAILED(hr)) return hr;
  *out = std::move(converted);
  return au::S_OK;
}

// Finds the member entry a command-line call means: a method of that name, else a property get
// without arguments or a put with one.
const au::FuncDesc* pick_member(const std::vector<au::FuncDesc>& funcs, const Call& call) {
  const au::FuncDesc* get = nullptr;
  const au::FuncDesc* put = nullptr;
  for (const au::FuncDesc& f : funcs) {
    if (!au::names_equal(f.name, std::string_view(call.member))) continue;
    if (f.kind == au::InvokeKind::method) return &f;
    if (f.kind == au::InvokeKind::property_get) get = &f;
    if (f.kind == au::InvokeKind::property_put) put = &f;
  }
  if (call.args.empty()) return get;
  if (call.args.size() == 1 && put) return put;
  return get;
}

int do_register(const std::string& path, bool unregister, std::ostream& out, std::ostream& err) {
  const comrt::LoadedModule* m = nullptr;
  std::string error;
  if (FAILED(comrt::load_module(path, &m, &error))) return fail(err, error);
  HRESULT hr = unregister ? m->unregister_server() : m->register_server();
  out << (unregister ? "unregister " : "register ") << path << ": " << (hr == au::S_OK ? "ok" : hex(hr)) << "\n";
  return hr == au::S_OK ? 0 : 1;
}

void print_members(au::ITypeInfo* info, std::ostream& out) {
  au::TypeAttr attr;
  if (FAILED(info->GetTypeAttr(&attr))) return;
  for (std::uint32_t f = 0; f < attr.func_count; ++f) {
    au::FuncDesc d;
    if (FAILED(info->GetFuncDesc(f, &d))) continue;
    const char* kind = d.kind == au::InvokeKind::method ? "method" : d.kind == au::InvokeKind::property_get ? "get" : "put";
    out << "\t" << d.memid << "\t" << kind << "\t" << d.name << "(";
    bool first = true;
    for (const au::ParamDesc& p : d.params) {
      if (p.is_retval()) continue;
      out << (first ? "" : ", ") << (p.is_out() ? "ref " : "") << (p.name.empty() ? "value" : p.name);
      first = false;
    }
    out << ")\n";
  }
}

// The registered classes, module by module in the order of each module's type library, each with
// its ProgIDs, CLSID, module path and members with their DISPIDs.
int do_classes(std::ostream& out, std::ostream& err) {
  auto reg = comrt::open_process_registry();
  if (!reg) return fail(err, "o registro não pôde ser aberto");
  const std::string root = std::string(comrt::classes_root) + "\\CLSID";
  auto clsids = reg.value().subkeys(root);
  if (!clsids || clsids.value().empty()) {
    out << "(nenhuma classe registrada)\n";
    return 0;
  }
  struct Entry {
    std::string clsid, progid, versioned, module;
    bool printed = false;
  };
  std::vector<Entry> entries;
  std::vector<std::string> modules;
  for (const std::string& clsid : clsids.value()) {
    const std::string key = root + "\\" + clsid;
    auto text = [&](const std::string& sub) -> std::string {
      auto v = reg.value().get_value(key + "\\" + sub, "");
      if (!v) return {};
      auto s = v.value().as_string();
      return s ? s.value() : std::string();
    };
    Entry e{clsid, text("VersionIndependentProgID"), text("ProgID"), text("InprocServer32")};
    if (e.module.empty()) continue;
    if (std::find(modules.begin(), modules.end(), e.module) == modules.end()) modules.push_back(e.module);
    entries.push_back(std::move(e));
  }
  auto header = [&](const Entry& e) {
    out << e.progid << "\t" << e.versioned << "\t" << e.clsid << "\t" << e.module << "\n";
  };
  for (const std::string& module : modules) {
    ComPtr<au::ITypeLib> lib;
    if (SUCCEEDED(comrt::LoadTypeLib(module, lib.out())) && lib) {
      // Types come in pairs: the interface, then the coclass that implements it.
      const std::uint32_t count = lib->GetTypeInfoCount();
      for (std::uint32_t i = 0; i + 1 < count; i += 2) {
        ComPtr<au::ITypeInfo> coclass, iface;
        au::TypeAttr attr;
        if (FAILED(lib->GetTypeInfo(i + 1, coclass.out())) || FAILED(coclass->GetTypeAttr(&attr))) continue;
        const std::string clsid = attr.guid.to_string();
        for (Entry& e : entries) {
          if (e.module != module || e.printed || platform::rt::lower(e.clsid) != platform::rt::lower(clsid)) continue;
          header(e);
          if (SUCCEEDED(lib->GetTypeInfo(i, iface.out()))) print_members(iface.get(), out);
          e.printed = true;
        }
      }
    }
    for (Entry& e : entries) {
      if (e.module != module || e.printed) continue;
      header(e);
      out << "\t(biblioteca de tipos indisponível)\n";
      e.printed = true;
    }
  }
  // The applications of the catalog with their start / shutdown state.
  if (auto apps = reg.value().subkeys(std::string(comrt::classes_root) + "\\AppID")) {
    for (const std::string& id : apps.value()) {
      std::string text;
      if (auto name = reg.value().get_value(std::string(comrt::classes_root) + "\\AppID\\" + id, ""))
        if (auto s = name.value().as_string()) text = s.value();
      out << "aplicação\t" << text << "\t" << id << "\t"
          << comrt::application_state(reg.value(), id) << "\n";
    }
  }
  return 0;
}

// Installs an application file written by the catalog's ExportApplication.
int do_install(const std::string& file, std::ostream& out, std::ostream& err) {
  const std::string refusal = comrt::administration_refusal(comrt::process_registry_file(), ::geteuid());
  if (!refusal.empty()) return fail(err, "install: " + refusal);
  auto reg = comrt::open_process_registry();
  if (!reg) return fail(err, "o registro não pôde ser aberto");
  std::string error;
  if (FAILED(comrt::install_application(file, reg.value(), &error))) {
    err << "comhost: install: " << error << "\n";
    return 1;
  }
  out << "install " << file << ": ok\n";
  return 0;
}

// Before a command touches the registry: the drive must exist (only the setup makes it, so a
// mistyped QUORIN_DRIVE is refused, not created) and its store must open and read. 0 when both
// hold, else the message and 2.
int check_drive_and_store(std::ostream& err) {
  platform::win::ProcessEnvironment env;
  const platform::win::DriveMap drive(env);
  if (platform::win::drive_exists(drive) != platform::win::error_success)
    return fail(err, "a unidade " + drive.root().string() +
                         " (QUORIN_DRIVE) não existe ou não é uma pasta; ela é criada pela instalação");
  auto reg = comrt::open_process_registry();
  platform::win::ErrorCode e = reg ? platform::win::error_success : reg.error();
  if (reg) {
    auto classes = reg.value().subkeys(comrt::classes_root);
    if (!classes) e = classes.error();
  }
  if (e == platform::win::error_success) return 0;
  std::string text = platform::win::system_error_text(e).value_or("");
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return fail(err, "o registro " + (drive.root() / "registry.db").string() + " não pode ser lido: " + text +
                       " (erro " + std::to_string(e) + ")");
}

// The store's text of a code, without its final line break, and the code.
std::string store_error(platform::win::ErrorCode e) {
  std::string text = platform::win::system_error_text(e).value_or("");
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text + " (erro " + std::to_string(e) + ")";
}

// "reg set KEY NAME VALUE [--type sz|expand_sz|dword]" (the key and its parents are created),
// "reg get KEY NAME" (the value on one line) and "reg delete KEY [NAME]" (the value, or the key
// with its subkeys). NAME "" is the key's default value. Writes are refused as "install" refuses
// them: only the store's owner changes it. 0 done; 1 the store refused (a missing key or value
// included); 2 bad arguments.
int do_reg(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
  namespace win = platform::win;
  const std::string usage =
      "reg: use reg set CHAVE NOME VALOR [--type sz|expand_sz|dword] | reg get CHAVE NOME | reg delete CHAVE [NOME]";
  if (argv.empty()) return fail(err, usage);
  const std::string& verb = argv[0];
  std::vector<std::string> words(argv.begin() + 1, argv.end());
  std::string type = "sz";
  if (verb == "set" && words.size() == 5 && words[3] == "--type") {
    type = words[4];
    words.resize(3);
  }
  const bool shape_ok = (verb == "set" && words.size() == 3) || (verb == "get" && words.size() == 2) ||
                        (verb == "delete" && (words.size() == 1 || words.size() == 2));
  if (!shape_ok) return fail(err, usage);
  if (words[0].empty()) return fail(err, "reg: informe a chave");
  win::RegValue value;
  if (verb == "set") {
    if (type == "sz") {
      value = win::RegValue::sz(words[2]);
    } else if (type == "expand_sz") {
      value = win::RegValue::expand_sz(words[2]);
    } else if (type == "dword") {
      std::uint32_t n = 0;
      const std::string& t = words[2];
      const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
      if (t.empty() || ec != std::errc() || end != t.data() + t.size())
        return fail(err, "reg: '" + t + "' não é um número DWORD (0 a 4294967295)");
      value = win::RegValue::dword(n);
    } else {
      return fail(err, "reg: tipo desconhecido '" + type + "' (sz, expand_sz ou dword)");
    }
  }
  if (verb != "get") {
    const std::string refusal = comrt::administration_refusal(comrt::process_registry_file(), ::geteuid());
    if (!refusal.empty()) return fail(err, "reg: " + refusal);
  }
  auto reg = comrt::open_process_registry();
  if (!reg) return fail(err, "o registro não pôde ser aberto");
  const std::string& key = words[0];
  const std::string where = words.size() > 1 ? key + " \"" + words[1] + "\"" : key;
  auto refused = [&](win::ErrorCode e) {
    err << "comhost: reg " << verb << " " << where << ": " << store_error(e) << "\n";
    return 1;
  };
  if (verb == "set") {
    // The key and the value in one step: a refused value leaves no new key behind.
    const win::ErrorCode e = reg.value().transact([&](win::Registry& r) {
      const win::ErrorCode made = r.create_key(key);
      return made != win::error_success ? made : r.set_value(key, words[1], value);
    });
    if (e != win::error_success) return refused(e);
    out << "reg set " << where << ": ok\n";
    return 0;
  }
  if (verb == "get") {
    auto got = reg.value().get_value(key, words[1]);
    if (!got) return refused(got.error());
    const win::RegValue& v = got.value();
    if (auto text = v.as_string()) {
      out << text.value() << "\n";
    } else if (auto n = v.as_qword()) {
      out << n.value() << "\n";
    } else {
      return refused(win::error_unsupported_type);
    }
    return 0;
  }
  const win::ErrorCode e =
      words.size() == 2 ? reg.value().delete_value(key, words[1]) : reg.value().delete_key(key);
  if (e != win::error_success) return refused(e);
  out << "reg delete " << where << ": ok\n";
  return 0;
}

int do_call(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
  std::string error;
  std::optional<CallRequest> parsed = parse_call(argv, error);
  if (!parsed) return fail(err, error);
  const std::string& progid = parsed->progid;
  const std::shared_ptr<platform::asp::RequestContext>& request = parsed->request;
  const std::vector<Call>& calls = parsed->calls;

  comrt::ObjectContext context;
  attach_request(context, request);
  comrt::ContextScope scope(&context);

  ComPtr<au::IDispatch> object;
  HRESULT hr = comrt::create_by_progid(progid, au::IID_IDispatch, object.out_void());
  if (FAILED(hr) || !object) {
    out << "{\"create\": " << json_string(progid) << ", \"status\": " << hr << "}\n" << std::flush;
    if (hr == au::CO_E_CLASSSTRING) err << "comhost: ProgID não registrado: " << progid << "\n";
    else err << "comhost: a criação de " << progid << " falhou com " << hr << " (" << hex(hr) << ")\n";
    return 1;
  }
  ComPtr<au::IObjectControl> control;
  object->QueryInterface(au::IID_IObjectControl, reinterpret_cast<void**>(control.out()));
  if (control && FAILED(control->Activate())) {
    err << "comhost: a ativação de " << progid << " falhou\n";
    context.doom();
    out << work_json(context.end_work()) << "\n";
    return 1;
  }
  ComPtr<au::ITypeInfo> info;
  std::vector<au::FuncDesc> funcs;
  if (SUCCEEDED(object->GetTypeInfo(0, 0x409, info.out())) && info) {
    au::TypeAttr attr;
    info->GetTypeAttr(&attr);
    funcs.resize(attr.func_count);
    for (std::uint32_t f = 0; f < attr.func_count; ++f) info->GetFuncDesc(f, &funcs[f]);
  }

  bool all_ok = true;
  for (const Call& c : calls) {
    const au::FuncDesc* f = pick_member(funcs, c);
    if (!f) {
      err << "comhost: membro desconhecido em " << progid << ": " << c.member << "\n";
      out << "{\"member\": " << json_string(c.member) << ", \"status\": " << au::DISP_E_UNKNOWNNAME
          << ", \"result\": null, \"byref\": []}\n" << std::flush;
      all_ok = false;
      context.doom();  // the calls after this one do not run: the work is not whole
      break;
    }
    if (c.args.size() != f->arg_count()) {
      err << "comhost: " << c.member << " espera " << f->arg_count() << " argumento(s), recebeu " << c.args.size()
          << "\n";
      out << "{\"member\": " << json_string(c.member) << ", \"status\": " << au::DISP_E_BADPARAMCOUNT
          << ", \"result\": null, \"byref\": []}\n" << std::flush;
      all_ok = false;
      context.doom();  // the calls after this one do not run: the work is not whole
      break;
    }
    // Arguments in declaration order; DISPPARAMS wants them reversed. By-reference parameters
    // get a variable of their own the callee may replace.
    const std::size_t n = c.args.size();
    std::vector<au::Variant> values(n);
    std::vector<au::VARIANT> rgvarg(n);
    bool bad = false;
    for (std::size_t a = 0; a < n; ++a) {
      const au::ParamDesc& p = f->params[a];
      if (FAILED(text_to_argument(c.args[a], p.vt, &values[a]))) {
        err << "comhost: o argumento " << a + 1 << " de " << c.member << " ('" << c.args[a]
            << "') não se converte para o tipo declarado\n";
        bad = true;
        break;
      }
      au::VARIANT& slot = rgvarg[n - 1 - a];
      au::VariantInit(&slot);
      if (p.vt & au::VT_BYREF) {
        slot.vt = au::VT_BYREF | au::VT_VARIANT;
        slot.pvarVal = values[a].get();
      } else {
        slot = *values[a].get();  // borrowed: values[a] keeps ownership
      }
    }
    if (bad) {
      out << "{\"member\": " << json_string(c.member) << ", \"status\": " << au::DISP_E_TYPEMISMATCH
          << ", \"result\": null, \"byref\": []}\n" << std::flush;
      all_ok = false;
      context.doom();  // the calls after this one do not run: the work is not whole
      break;
    }
    au::DISPID put_id = au::DISPID_PROPERTYPUT;
    au::DISPPARAMS params;
    params.rgvarg = rgvarg.data();
    params.cArgs = static_cast<std::uint32_t>(n);
    std::uint16_t flags = au::DISPATCH_METHOD;
    if (f->kind == au::InvokeKind::property_get) flags = au::DISPATCH_PROPERTYGET;
    if (f->kind == au::InvokeKind::property_put) {
      flags = au::DISPATCH_PROPERTYPUT;
      params.rgdispidNamedArgs = &put_id;
      params.cNamedArgs = 1;
    }
    au::Variant result;
    std::uint32_t arg_err = 0;
    hr = object->Invoke(f->memid, au::IID_NULL, 0x409, flags, &params, result.get(), nullptr, &arg_err);
    std::string byref = "[";
    bool first = true;
    bool unshowable = SUCCEEDED(hr) && date_out_of_range(*result.get());
    for (std::size_t a = 0; a < n; ++a) {
      if (!(f->params[a].vt & au::VT_BYREF)) continue;
      byref += (first ? "" : ", ") + variant_json(*values[a].get());
      unshowable = unshowable || (SUCCEEDED(hr) && date_out_of_range(*values[a].get()));
      first = false;
    }
    byref += "]";
    if (unshowable) {
      // A value that has no text is a failure of its own, never status 0 without a value.
      err << "comhost: " << c.member << " devolveu uma data fora do intervalo 0100-01-01 a 9999-12-31\n";
      hr = au::DISP_E_OVERFLOW;
    }
    const bool has_result = f->result_vt() != au::VT_EMPTY && SUCCEEDED(hr);
    out << "{\"member\": " << json_string(f->name) << ", \"status\": " << hr
        << ", \"result\": " << (has_result ? variant_json(*result.get()) : "null") << ", \"byref\": " << byref
        << "}\n" << std::flush;
    if (hr != au::S_OK) all_ok = false;
    // An unhandled error leaves the object's work in an unknown state: it cannot commit.
    if (hr == kUnhandledError) context.doom();
  }
  if (control) control->Deactivate();
  const comrt::WorkResult work = context.end_work();
  out << work_json(work) << "\n" << std::flush;
  if (!work_as_voted(work)) {
    for (const std::string& e : work.errors) err << "comhost: o fim da unidade de trabalho falhou: " << e << "\n";
    all_ok = false;
  }
  return all_ok ? 0 : 1;
}

}  // namespace

std::optional<CallRequest> parse_call(const std::vector<std::string>& argv, std::string& error) {
  auto refuse = [&](const std::string& text) -> std::optional<CallRequest> {
    error = "call: " + text;
    return std::nullopt;
  };
  if (argv.empty()) return refuse("falta o ProgID");
  CallRequest r;
  r.progid = argv[0];
  r.request = std::make_shared<platform::asp::RequestContext>();
  std::size_t i = 1;
  for (; i < argv.size() && argv[i] != "--"; ++i) {
    static const std::pair<const char*, platform::asp::Scope> scopes[] = {
        {"--session", platform::asp::Scope::session},
        {"--form", platform::asp::Scope::form},
        {"--query", platform::asp::Scope::query},
        {"--server", platform::asp::Scope::server},
    };
    if (argv[i] == "--session-id") {
      // Session.SessionID, a long in ASP: the whole text must be one.
      if (i + 1 >= argv.size()) return refuse("--session-id pede um número");
      const std::string& text = argv[++i];
      std::int32_t id = 0;
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
      if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return refuse("--session-id pede um número inteiro de 32 bits, recebeu '" + text + "'");
      r.request->session().set_session_id(id);
      continue;
    }
    auto it = std::find_if(std::begin(scopes), std::end(scopes), [&](auto& s) { return argv[i] == s.first; });
    if (it == std::end(scopes)) return refuse("opção desconhecida '" + argv[i] + "'");
    if (i + 1 >= argv.size()) return refuse(std::string(it->first) + " pede K=V");
    if (!r.request->add_pair(it->second, argv[++i])) return refuse("'" + argv[i] + "' não é K=V");
  }
  while (i < argv.size()) {  // at "--"
    ++i;
    if (i >= argv.size()) return refuse("falta o nome do membro depois de --");
    Call c{argv[i++], {}};
    while (i < argv.size() && argv[i] != "--") c.args.push_back(argv[i++]);
    r.calls.push_back(std::move(c));
  }
  if (r.calls.empty()) return refuse("nenhum membro a chamar (use -- MEMBRO [ARG]...)");
  r.request->complete_server_variables();
  return r;
}

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    err << "uso: comhost register MODULO.so | unregister MODULO.so | classes | install ARQUIVO |\n"
           "       call PROGID [--session K=V]... [--form K=V]... [--query K=V]... [--server K=V]...\n"
           "            [--session-id N]\n"
           "            -- MEMBRO [ARG]... [-- MEMBRO [ARG]...]...\n"
           "       serve [--port N] [--root PASTA] [--objects PASTA] [--library X.PBD] [--login LOGIN]\n"
           "             [--serviceclasses NOMES]\n"
           "       reg set CHAVE NOME VALOR [--type sz|expand_sz|dword] | reg get CHAVE NOME |\n"
           "       reg delete CHAVE [NOME]\n";
    return 2;
  }
  const std::string& command = args[0];
  std::vector<std::string> rest(args.begin() + 1, args.end());
  try {
    const bool known = command == "register" || command == "unregister" || command == "classes" ||
                       command == "call" || command == "serve" || command == "install" ||
                       command == "reg";
    if (known) {
      if (int status = check_drive_and_store(err)) return status;
    }
    if (command == "register" || command == "unregister") {
      if (rest.size() != 1) return fail(err, command + ": informe um módulo");
      return do_register(rest[0], command == "unregister", out, err);
    }
    if (command == "classes") return do_classes(out, err);
    if (command == "install") {
      if (rest.size() != 1) return fail(err, "install: informe o arquivo de instalação");
      return do_install(rest[0], out, err);
    }
    if (command == "call") return do_call(rest, out, err);
    if (command == "serve") return serve(rest, out, err);
    if (command == "reg") return do_reg(rest, out, err);
  } catch (const std::exception& e) {
    return fail(err, e.what());
  }
  return fail(err, "comando desconhecido '" + command + "'");
}

}  // namespace quorin::comhost
