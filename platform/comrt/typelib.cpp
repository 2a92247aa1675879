// Type libraries built from class tables, and the type information that invokes member slots.
#include "platform/comrt/typelib.h"

#include <map>
#include <mutex>

#include "platform/automation/call_args.h"
#include "platform/automation/com_object.h"
#include "platform/automation/dispatch_args.h"
#include "platform/runtime/inline_array.h"

namespace platform::comrt {

using namespace automation;

namespace {

struct TypeData {
  GUID guid;
  TypeKind kind = TypeKind::dispatch;
  std::uint16_t flags = 0;
  std::string name;
  std::vector<FuncDesc> funcs;
  // The entries of each DISPID (first index, count), by DISPID: derived interfaces number their
  // members from 1 in order, so Invoke finds a member without scanning. Empty when the entries
  // are not in DISPID order; a DISPID beyond it is looked for among all the entries.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> by_memid;
};

void index_members(TypeData& t) {
  t.by_memid.clear();
  for (std::size_t i = 0; i < t.funcs.size(); ++i) {
    const DISPID id = t.funcs[i].memid;
    if (id <= 0 || id > static_cast<DISPID>(t.funcs.size()) || (i > 0 && id < t.funcs[i - 1].memid)) {
      t.by_memid.clear();
      return;
    }
    if (t.by_memid.size() <= static_cast<std::size_t>(id)) t.by_memid.resize(static_cast<std::size_t>(id) + 1, {0, 0});
    auto& entry = t.by_memid[static_cast<std::size_t>(id)];
    if (entry.second == 0) entry.first = static_cast<std::uint32_t>(i);
    ++entry.second;
  }
}

class TypeLibImpl;

class TypeInfoImpl : public ComObject<ITypeInfo> {
 public:
  TypeInfoImpl(ComPtr<TypeLibImpl> lib, std::uint32_t index);

  HRESULT QueryInterface(const IID& riid, void** out) override {
    if (!out) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ITypeInfo) {
      *out = static_cast<ITypeInfo*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT GetTypeAttr(TypeAttr* out) override;
  HRESULT GetFuncDesc(std::uint32_t index, FuncDesc* out) override;
  HRESULT GetIDsOfNames(const OLECHAR* const* names, std::uint32_t count, DISPID* ids) override {
    return ids_of_names(data().funcs, names, count, ids);
  }
  HRESULT Invoke(void* instance, DISPID memid, std::uint16_t flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* excep, std::uint32_t* arg_err) override;
  HRESULT GetDocumentation(MEMBERID memid, BSTR* name, BSTR* doc) override;
  HRESULT GetNames(MEMBERID memid, BSTR* names, std::uint32_t max, std::uint32_t* count) override;
  HRESULT GetContainingTypeLib(ITypeLib** lib, std::uint32_t* index) override;

 private:
  const TypeData& data() const;
  ComPtr<TypeLibImpl> lib_;
  std::uint32_t index_;
};

class TypeLibImpl : public ComObject<ITypeLib> {
 public:
  TypeLibImpl(LibAttr attr, std::string name, std::string doc, std::vector<TypeData> types)
      : attr_(attr), name_(std::move(name)), doc_(std::move(doc)), types_(std::move(types)) {}

  HRESULT QueryInterface(const IID& riid, void** out) override {
    if (!out) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ITypeLib) {
      *out = static_cast<ITypeLib*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  std::uint32_t GetTypeInfoCount() override { return static_cast<std::uint32_t>(types_.size()); }
  HRESULT GetTypeInfo(std::uint32_t index, ITypeInfo** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (index >= types_.size()) return TYPE_E_ELEMENTNOTFOUND;
    ComPtr<TypeInfoImpl> info = make_com<TypeInfoImpl>(ComPtr<TypeLibImpl>(this), index);
    *out = info.detach();
    return S_OK;
  }
  HRESULT GetTypeInfoOfGuid(const GUID& guid, ITypeInfo** out) override {
    if (!out) return E_POINTER;
    for (std::uint32_t i = 0; i < types_.size(); ++i)
      if (types_[i].guid == guid) return GetTypeInfo(i, out);
    *out = nullptr;
    return TYPE_E_ELEMENTNOTFOUND;
  }
  HRESULT GetLibAttr(LibAttr* out) override {
    if (!out) return E_POINTER;
    *out = attr_;
    return S_OK;
  }
  HRESULT GetDocumentation(std::int32_t index, BSTR* name, BSTR* doc) override {
    std::string n, d;
    if (index == -1) {
      n = name_, d = doc_;
    } else if (index >= 0 && static_cast<std::size_t>(index) < types_.size()) {
      n = types_[static_cast<std::size_t>(index)].name;
    } else {
      return TYPE_E_ELEMENTNOTFOUND;
    }
    if (name) *name = bstr_from_utf8(n);
    if (doc) *doc = bstr_from_utf8(d);
    return S_OK;
  }

  const TypeData& type(std::uint32_t i) const { return types_[i]; }
  const LibAttr& attr() const { return attr_; }

 private:
  LibAttr attr_;
  std::string name_, doc_;
  std::vector<TypeData> types_;
};

TypeInfoImpl::TypeInfoImpl(ComPtr<TypeLibImpl> lib, std::uint32_t index) : lib_(std::move(lib)), index_(index) {}

const TypeData& TypeInfoImpl::data() const { return lib_->type(index_); }

HRESULT TypeInfoImpl::GetTypeAttr(TypeAttr* out) {
  if (!out) return E_POINTER;
  const TypeData& t = data();
  out->guid = t.guid;
  out->kind = t.kind;
  out->flags = t.flags;
  out->func_count = static_cast<std::uint16_t>(t.funcs.size());
  out->major_version = 0;
  out->minor_version = 0;
  out->lcid = lib_->attr().lcid;
  return S_OK;
}

HRESULT TypeInfoImpl::GetFuncDesc(std::uint32_t index, FuncDesc* out) {
  if (!out) return E_POINTER;
  if (index >= data().funcs.size()) return TYPE_E_ELEMENTNOTFOUND;
  *out = data().funcs[index];
  return S_OK;
}

HRESULT TypeInfoImpl::GetDocumentation(MEMBERID memid, BSTR* name, BSTR* doc) {
  const TypeData& t = data();
  std::string n;
  if (memid == MEMBERID_NIL) {
    n = t.name;
  } else {
    auto it = std::find_if(t.funcs.begin(), t.funcs.end(), [&](const FuncDesc& f) { return f.memid == memid; });
    if (it == t.funcs.end()) return TYPE_E_ELEMENTNOTFOUND;
    n = it->name;
  }
  if (name) *name = bstr_from_utf8(n);
  if (doc) *doc = bstr_from_utf8("");
  return S_OK;
}

HRESULT TypeInfoImpl::GetNames(MEMBERID memid, BSTR* names, std::uint32_t max, std::uint32_t* count) {
  if (!names || !count) return E_POINTER;
  const TypeData& t = data();
  auto it = std::find_if(t.funcs.begin(), t.funcs.end(), [&](const FuncDesc& f) { return f.memid == memid; });
  if (it == t.funcs.end()) return TYPE_E_ELEMENTNOTFOUND;
  std::uint32_t n = 0;
  if (n < max) names[n++] = bstr_from_utf8(it->name);
  for (const ParamDesc& p : it->params)
    if (n < max && !p.is_retval() && !p.name.empty()) names[n++] = bstr_from_utf8(p.name);
  *count = n;
  return S_OK;
}

HRESULT TypeInfoImpl::GetContainingTypeLib(ITypeLib** lib, std::uint32_t* index) {
  if (lib) {
    lib_->AddRef();
    *lib = lib_.get();
  }
  if (index) *index = index_;
  return S_OK;
}

HRESULT TypeInfoImpl::Invoke(void* instance, DISPID memid, std::uint16_t flags, DISPPARAMS* params,
                             VARIANT* result, EXCEPINFO*, std::uint32_t* arg_err) {
  const TypeData& t = data();
  if (t.kind != TypeKind::dispatch) return DISP_E_MEMBERNOTFOUND;
  if (!instance) return E_INVALIDARG;
  std::span<const FuncDesc> entries = t.funcs;
  std::size_t first = 0;
  if (memid > 0 && static_cast<std::size_t>(memid) < t.by_memid.size()) {
    first = t.by_memid[static_cast<std::size_t>(memid)].first;
    entries = entries.subspan(first, t.by_memid[static_cast<std::size_t>(memid)].second);
  }
  std::size_t index = 0;
  if (HRESULT hr = find_member(entries, memid, flags, &index); FAILED(hr)) return hr;
  index += first;
  const FuncDesc& f = t.funcs[index];
  MappedArguments mapped;
  if (HRESULT hr = map_arguments(f, flags, params, &mapped, arg_err); FAILED(hr)) return hr;

  const std::size_t n = f.arg_count();
  // Most calls pass every argument by value and of its parameter's type: the slot then reads the
  // caller's arguments as they are, and nothing is bound or copied.
  bool plain = true;
  for (std::size_t i = 0; i < n && plain; ++i) {
    const VARIANT* a = mapped.args[i];
    plain = a && !(f.params[i].vt & VT_BYREF) && a->vt == f.params[i].vt;
  }
  // Otherwise: converted copies of arguments not of their parameter's type, which start empty
  // (all zero) and are cleared on the way out when they received a value, and the references
  // bound to by-reference parameters.
  rt::InlineArray<VARIANT> copies;
  struct ClearCopies {
    rt::InlineArray<VARIANT>& copies;
    ~ClearCopies() {
      for (VARIANT& v : copies)
        if (v.vt != VT_EMPTY) VariantClear(&v);
    }
  } clear_copies{copies};
  rt::InlineArray<VARIANT> bound;
  if (!plain) {
    try {
      copies.resize(n);
      bound.resize(n);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }
  rt::InlineArray<VARIANT*>& args = mapped.args;
  for (std::size_t i = 0; i < n && !plain; ++i) {
    VARIANT* a = mapped.args[i];
    const ParamDesc& p = f.params[i];
    const VARTYPE base = static_cast<VARTYPE>(p.vt & ~VT_BYREF);
    HRESULT hr = S_OK;
    if (!a) {
      hr = DISP_E_PARAMNOTOPTIONAL;
    } else if (p.vt & VT_BYREF) {
      hr = bind_reference(a, base, &copies[i], &bound[i]);
      args[i] = &bound[i];
    } else if (a->vt == base) {
      args[i] = a;
    } else {
      hr = convert_argument(*a, base, &copies[i]);
      args[i] = &copies[i];
    }
    if (FAILED(hr)) {
      if (arg_err && a && params && params->rgvarg) *arg_err = static_cast<std::uint32_t>(a - params->rgvarg);
      return hr == DISP_E_OVERFLOW ? DISP_E_OVERFLOW : (hr == DISP_E_PARAMNOTOPTIONAL ? hr : DISP_E_TYPEMISMATCH);
    }
  }
  // The result is made even when the caller wants none (its conversion can still fail the call),
  // and handed over only after the call, which may still read arguments that alias it.
  VARIANT slot_result{};
  HRESULT hr = static_cast<MemberSlots*>(instance)->call_slot(index, args.span(), &slot_result);
  if (result) VariantInit(result);
  if (SUCCEEDED(hr) && result) {
    // Field by field, as the slot wrote it: one wide copy would wait for those narrow stores.
    result->vt = slot_result.vt;
    result->wReserved1 = slot_result.wReserved1, result->wReserved2 = slot_result.wReserved2;
    result->wReserved3 = slot_result.wReserved3;
    result->llVal = slot_result.llVal;
  } else if (slot_result.vt != VT_EMPTY) {
    VariantClear(&slot_result);
  }
  return hr;
}

std::vector<TypeData> build_types(const ModuleDescriptor& module) {
  std::vector<TypeData> types;
  for (const ClassEntry& c : module) {
    TypeData iface;
    iface.guid = *c.interface.iid;
    iface.kind = TypeKind::dispatch;
    iface.flags = TYPEFLAG_FDUAL | TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE;
    iface.name = c.interface.name;
    if (const std::vector<rt::InterfaceMember>* members = module.interface_of(c)) iface.funcs = describe_members(*members);
    for (FuncDesc& f : iface.funcs) f.memid += module.dispid_base;
    index_members(iface);
    types.push_back(std::move(iface));
    TypeData coclass;
    coclass.guid = *c.clsid;
    coclass.kind = TypeKind::coclass;
    coclass.flags = TYPEFLAG_FCANCREATE;
    coclass.name = c.coclass_name;
    types.push_back(std::move(coclass));
  }
  return types;
}

}  // namespace

VARTYPE vartype_of(rt::Kind kind) {
  switch (kind) {
    case rt::Kind::Integer: return VT_I2;
    case rt::Kind::Long: return VT_I4;
    case rt::Kind::ULong: return VT_UI4;
    case rt::Kind::LongLong: return VT_I8;
    case rt::Kind::Real: return VT_R4;
    case rt::Kind::Double: return VT_R8;
    case rt::Kind::Boolean: return VT_BOOL;
    case rt::Kind::String: return VT_BSTR;
    // Decimals cross as text so that no binary floating point touches an amount.
    case rt::Kind::Decimal: return VT_BSTR;
    case rt::Kind::Blob: return static_cast<VARTYPE>(VT_ARRAY | VT_UI1);
    case rt::Kind::StringArray: return static_cast<VARTYPE>(VT_ARRAY | VT_BSTR);
    case rt::Kind::Object: return VT_DISPATCH;
    case rt::Kind::Date:
    case rt::Kind::Time:
    case rt::Kind::DateTime: return VT_DATE;
    case rt::Kind::Any: return VT_VARIANT;
  }
  return VT_VARIANT;
}

std::vector<FuncDesc> describe_interface(const rt::ClassDef* business_class) {
  if (!business_class) return {};
  return describe_members(business_class->interface_members());
}

std::vector<FuncDesc> describe_members(const std::vector<rt::InterfaceMember>& members) {
  std::vector<FuncDesc> out;
  for (const rt::InterfaceMember& m : members) {
    FuncDesc f;
    f.memid = m.dispid;
    f.name = m.name;
    switch (m.kind) {
      case rt::MemberKind::Method: f.kind = InvokeKind::method; break;
      case rt::MemberKind::PropertyGet: f.kind = InvokeKind::property_get; break;
      case rt::MemberKind::PropertyPut: f.kind = InvokeKind::property_put; break;
    }
    for (const rt::ParamDef& p : m.params) {
      ParamDesc d;
      d.name = p.name;
      d.vt = vartype_of(p.kind);
      d.flags = PARAMFLAG_FIN;
      if (p.mode == rt::ArgMode::ByReference) {
        d.vt = static_cast<VARTYPE>(d.vt | VT_BYREF);
        d.flags = PARAMFLAG_FIN | PARAMFLAG_FOUT;
      }
      f.params.push_back(std::move(d));
    }
    if (m.result) {
      ParamDesc r;
      r.name = m.kind == rt::MemberKind::PropertyGet ? "argvalue" : "FuncRetVal";
      r.vt = static_cast<VARTYPE>(vartype_of(*m.result) | VT_BYREF);
      r.flags = PARAMFLAG_FOUT | PARAMFLAG_FRETVAL;
      f.params.push_back(std::move(r));
    }
    out.push_back(std::move(f));
  }
  return out;
}

HRESULT module_type_library(const ModuleDescriptor& module, ITypeLib** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!module.libid) return TYPE_E_CANTLOADLIBRARY;
  // One library per module descriptor, as the loaded type-library resource of the module was.
  static std::mutex mutex;
  static std::map<const ModuleDescriptor*, ComPtr<TypeLibImpl>> libraries;
  std::lock_guard<std::mutex> guard(mutex);
  ComPtr<TypeLibImpl>& lib = libraries[&module];
  if (!lib) {
    LibAttr attr;
    attr.guid = *module.libid;
    attr.lcid = type_library_lcid;
    attr.major_version = module.typelib_major;
    attr.minor_version = module.typelib_minor;
    lib = make_com<TypeLibImpl>(attr, module.library_name, module.typelib_description, build_types(module));
  }
  lib->AddRef();
  *out = lib.get();
  return S_OK;
}

}  // namespace platform::comrt
