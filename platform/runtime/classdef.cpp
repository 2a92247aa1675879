// Class descriptions: lookups through the ancestry, the derivation of the automation interface
// from a class and its ancestors, and the registry of creatable classes.
#include "platform/runtime/classdef.h"

#include "platform/runtime/interface_shape.h"

#include <algorithm>
#include <functional>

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

const std::string& ClassDef::default_member() const {
  for (const ClassDef* c = this; c; c = c->parent_)
    if (!c->default_member_.empty()) return c->default_member_;
  return default_member_;
}

namespace {

bool left_out(const InterfaceShape& shape, std::string_view name) {
  for (const std::string& n : shape.left_out)
    if (same_name(n, name)) return true;
  return false;
}

bool exposed_form(const InterfaceShape& shape, const ClassDef& c, const FunctionDef& f) {
  for (const InterfaceShape::ExposedForm& e : shape.exposed_forms)
    if (same_name(e.class_name, c.name()) && same_name(e.function, f.name) && e.arguments == f.params.size())
      return true;
  return false;
}

// Whether the class or an ancestor declares a function of that name, declared-only included.
bool declares_function(const ClassDef* c, std::string_view name) {
  for (; c; c = c->parent())
    if (count_named(c->own_functions(), name) > 0) return true;
  return false;
}

// The methods of the interface, in order: the class's own (overrides of an ancestor's function
// first), then the ancestors' block without the overridden ones. A name declared more than once
// in one class is an overload and is not exposed, unless the shape exposes that form; nor is a
// function with an untyped result, nor one the shape leaves out.
std::vector<const FunctionDef*> exposed_methods(const ClassDef& c, const InterfaceShape& shape) {
  std::vector<const FunctionDef*> inherited;
  if (c.parent()) inherited = exposed_methods(*c.parent(), shape);
  const std::vector<FunctionDef>& own = c.own_functions();

  auto exposable = [&](const FunctionDef& f) {
    if (left_out(shape, f.name) || (f.result && *f.result == Kind::Any)) return false;
    return count_named(own, f.name) == 1 || exposed_form(shape, c, f);
  };
  auto overrides = [&](const FunctionDef& f) { return declares_function(c.parent(), f.name); };

  std::vector<const FunctionDef*> out;
  for (const FunctionDef& f : own)
    if (exposable(f) && overrides(f)) out.push_back(&f);
  for (const FunctionDef& f : own)
    if (exposable(f) && !overrides(f)) out.push_back(&f);
  for (const FunctionDef* f : inherited)
    if (count_named(own, f->name) == 0) out.push_back(f);
  return out;
}

// Whether `f` is one form of an overload of its class that the shape exposes.
bool is_exposed_form(const std::vector<const ClassDef*>& chain, const InterfaceShape& shape, const FunctionDef* f) {
  for (const ClassDef* c : chain) {
    const std::vector<FunctionDef>& own = c->own_functions();
    const std::less<const FunctionDef*> before;
    if (own.empty() || before(f, own.data()) || !before(f, own.data() + own.size())) continue;
    return count_named(own, f->name) > 1 && exposed_form(shape, *c, *f);
  }
  return false;
}

std::vector<InterfaceMember> derive(const ClassDef& def, const InterfaceShape& shape, bool bind) {
  std::vector<const ClassDef*> chain;
  for (const ClassDef* c = &def; c; c = c->parent()) chain.insert(chain.begin(), c);

  std::vector<InterfaceMember> out;
  int dispid = 0;
  for (const ClassDef* c : chain) {
    for (const PropertyDef& p : c->own_properties()) {
      if (left_out(shape, p.name)) continue;
      ++dispid;
      if (!p.readonly)
        out.push_back(InterfaceMember{dispid, MemberKind::PropertyPut, p.name,
                                      {ParamDef{"", p.kind, ArgMode::ByValue, true}}, std::nullopt});
      out.push_back(InterfaceMember{dispid, MemberKind::PropertyGet, p.name, {}, p.kind});
    }
  }
  for (const FunctionDef* f : exposed_methods(def, shape)) {
    out.push_back(InterfaceMember{++dispid, MemberKind::Method, f->name, f->params, f->result});
    // An exposed form of an overload calls that form; any other method its name's one function.
    if (bind) out.back().function = is_exposed_form(chain, shape, f) ? f : def.sole_function(f->name);
  }
  return out;
}

}  // namespace

std::vector<InterfaceMember> ClassDef::derive_interface() const { return derive(*this, InterfaceShape{}, false); }

std::vector<InterfaceMember> shaped_interface(const ClassDef& def, const InterfaceShape& shape) {
  return derive(def, shape, true);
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
