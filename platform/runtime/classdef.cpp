// Class descriptions: lookups through the ancestry, the derivation of the automation interface
// from a class and its ancestors, and the registry of creatable classes.
#include "platform/runtime/classdef.h"

#include <algorithm>

#include "platform/runtime/strings.h"

namespace platform::rt {

namespace {

// Member names are ASCII identifiers; other text falls back to the runtime's letter case.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 0x80 || y >= 0x80) return lower(a) == lower(b);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// FNV-1a over the name with ASCII letters folded, the key of the function index.
std::uint64_t name_hash(std::string_view name) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + 32);
    h = (h ^ c) * 1099511628211ull;
  }
  return h;
}

std::size_t count_named(const std::vector<FunctionDef>& fs, std::string_view name) {
  return static_cast<std::size_t>(
      std::count_if(fs.begin(), fs.end(), [&](const FunctionDef& f) { return same_name(f.name, name); }));
}

}  // namespace

namespace detail {

void throw_wrong_object(std::string_view expected) {
  throw RuntimeError("objeto de tipo incompatível: esperado '" + std::string(expected) + "'");
}

void check_arg_count(std::string_view fn, std::size_t expected, std::size_t given) {
  if (expected != given)
    throw RuntimeError("função '" + std::string(fn) + "' espera " + std::to_string(expected) +
                       " argumento(s), recebeu " + std::to_string(given));
}

}  // namespace detail

const ClassDef& Object::static_class() {
  static const ClassDef root("nonvisualobject", nullptr, {});
  return root;
}

ClassDef::ClassDef(std::string name, const ClassDef* parent, Factory factory)
    : name_(std::move(name)), parent_(parent), factory_(std::move(factory)) {}

std::unique_ptr<Object> ClassDef::make() const {
  if (!factory_) throw RuntimeError("a classe '" + name_ + "' não pode ser criada");
  return factory_();
}

bool ClassDef::is_a(std::string_view name) const {
  for (const ClassDef* c = this; c; c = c->parent_)
    if (same_name(c->name_, name)) return true;
  return false;
}

void ClassDef::index_functions() {
  by_name_.clear();
  for (const ClassDef* c = this; c; c = c->parent_)
    for (const FunctionDef& f : c->functions_)
      if (!f.declared_only) by_name_[name_hash(f.name)].push_back(&f);
}

void ClassDef::bind_methods() {
  for (InterfaceMember& m : interface_)
    if (m.kind == MemberKind::Method) m.function = sole_function(m.name);
}

std::vector<const FunctionDef*> ClassDef::functions_named(std::string_view name) const {
  std::vector<const FunctionDef*> out;
  if (by_name_.empty()) {  // a description still being built
    for (const ClassDef* c = this; c; c = c->parent_)
      for (const FunctionDef& f : c->functions_)
        if (!f.declared_only && same_name(f.name, name)) out.push_back(&f);
    return out;
  }
  auto it = by_name_.find(name_hash(name));
  if (it == by_name_.end()) return out;
  for (const FunctionDef* f : it->second)
    if (same_name(f->name, name)) out.push_back(f);
  return out;
}

const FunctionDef* ClassDef::sole_function(std::string_view name) const {
  auto it = by_name_.find(name_hash(name));
  if (it == by_name_.end() || it->second.size() != 1) return nullptr;
  return same_name(it->second.front()->name, name) ? it->second.front() : nullptr;
}

const PropertyDef* ClassDef::property(std::string_view name) const {
  for (const ClassDef* c = this; c; c = c->parent_)
    for (const PropertyDef& p : c->properties_)
      if (!p.declared_only && same_name(p.name, name)) return &p;
  return nullptr;
}

const FunctionDef* ClassDef::event(std::string_view name) const {
  for (const ClassDef* c = this; c; c = c->parent_)
    for (const FunctionDef& e : c->events_)
      if (same_name(e.name, name)) return &e;
  return nullptr;
}

const std::vector<InterfaceMember>& ClassDef::interface_members() const { return interface_; }

bool ClassDef::declares_function(std::string_view name) const {
  for (const ClassDef* c = this; c; c = c->parent_)
    if (count_named(c->functions_, name) > 0) return true;
  return false;
}

const std::string& ClassDef::default_member() const {
  for (const ClassDef* c = this; c; c = c->parent_)
    if (!c->default_member_.empty()) return c->default_member_;
  return default_member_;
}

// The methods of the interface, in order: the class's own (overrides of an ancestor's function
// first), then the ancestors' block without the overridden ones. A name declared more than once
// in one class is an overload and is not exposed; nor is a function with an untyped result.
std::vector<const FunctionDef*> ClassDef::exposed_methods() const {
  std::vector<const FunctionDef*> inherited;
  if (parent_) inherited = parent_->exposed_methods();

  auto exposable = [&](const FunctionDef& f) {
    return count_named(functions_, f.name) == 1 && !(f.result && *f.result == Kind::Any);
  };
  auto overrides = [&](const FunctionDef& f) { return parent_ && parent_->declares_function(f.name); };

  std::vector<const FunctionDef*> out;
  for (const FunctionDef& f : functions_)
    if (exposable(f) && overrides(f)) out.push_back(&f);
  for (const FunctionDef& f : functions_)
    if (exposable(f) && !overrides(f)) out.push_back(&f);
  for (const FunctionDef* f : inherited)
    if (count_named(functions_, f->name) == 0) out.push_back(f);
  return out;
}

std::vector<InterfaceMember> ClassDef::derive_interface() const {
  std::vector<const ClassDef*> chain;
  for (const ClassDef* c = this; c; c = c->parent_) chain.insert(chain.begin(), c);

  std::vector<InterfaceMember> out;
  int dispid = 0;
  for (const ClassDef* c : chain) {
    for (const PropertyDef& p : c->properties_) {
      ++dispid;
      if (!p.readonly)
        out.push_back(InterfaceMember{dispid, MemberKind::PropertyPut, p.name,
                                      {ParamDef{"", p.kind, ArgMode::ByValue, true}}, std::nullopt});
      out.push_back(InterfaceMember{dispid, MemberKind::PropertyGet, p.name, {}, p.kind});
    }
  }
  for (const FunctionDef* f : exposed_methods())
    out.push_back(InterfaceMember{++dispid, MemberKind::Method, f->name, f->params, f->result});
  return out;
}

void ClassRegistry::add(const ClassDef& def) { by_name_[lower(def.name())] = &def; }

const ClassDef* ClassRegistry::find(std::string_view name) const {
  auto it = by_name_.find(lower(name));
  return it == by_name_.end() ? nullptr : it->second;
}

std::vector<const ClassDef*> ClassRegistry::all() const {
  std::vector<const ClassDef*> out;
  for (const auto& [name, def] : by_name_) out.push_back(def);
  return out;
}

}  // namespace platform::rt
