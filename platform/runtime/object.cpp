// Object: late-bound invocation, property access and event raising by name, through the class
// description of the object's class and its ancestors.
#include "platform/runtime/object.h"

#include <limits>

#include "platform/runtime/classdef.h"
#include "platform/runtime/session.h"
#include "platform/runtime/strings.h"

namespace platform::rt {

namespace {

// How well an argument fits a parameter: higher is better, negative means it cannot.
int fit(const ParamDef& p, const Argument& a) {
  const Kind want = p.kind, have = a.value.kind();
  if (want == have) return 4;
  if (want == Kind::Any || have == Kind::Any) return 2;
  if (a.value.is_null()) return 2;
  if (is_numeric_kind(want) && is_numeric_kind(have)) return 3;
  if (want == Kind::Object || have == Kind::Object) return -1;
  if (want == Kind::StringArray || have == Kind::StringArray) return -1;
  if (want == Kind::Blob || have == Kind::Blob) return have == Kind::String || want == Kind::String ? 1 : -1;
  return 1;  // text, dates and numbers convert into one another when the text allows
}

const FunctionDef* resolve(const std::vector<const FunctionDef*>& candidates, std::span<Argument> args) {
  const FunctionDef* best = nullptr;
  int best_score = std::numeric_limits<int>::min();
  for (const FunctionDef* f : candidates) {
    if (f->params.size() != args.size()) continue;
    int score = 0;
    for (std::size_t i = 0; i < args.size() && score >= 0; ++i) {
      int s = fit(f->params[i], args[i]);
      score = s < 0 ? -1 : score + s;
    }
    if (score >= 0 && score > best_score) {  // ties keep the first: the most derived class's
      best = f;
      best_score = score;
    }
  }
  return best;
}

}  // namespace

const std::string& Object::class_name() const { return class_def().name(); }

bool Object::is_a(std::string_view name) const { return class_def().is_a(name); }

Session& Object::session() const {
  if (!has_session()) throw RuntimeError("objeto '" + class_name() + "' sem sessão do runtime");
  return *link_->session;
}

Value Object::invoke(std::string_view function, std::span<Argument> args) {
  // Most names have one function: no overload to resolve. Its own checks report a wrong count.
  const FunctionDef* sole = class_def().sole_function(function);
  if (link_ && link_->session && link_->session->trace().is_collecting()) return invoke_traced(sole, function, args);
  if (sole) return sole->invoke(*this, args);
  return invoke_resolved(function, args);
}

Value Object::invoke_bound(const FunctionDef& function, std::span<Argument> args) {
  if (link_ && link_->session && link_->session->trace().is_collecting())
    return invoke_traced(&function, function.name, args);
  return function.invoke(*this, args);
}

Value Object::invoke_traced(const FunctionDef* sole, std::string_view function, std::span<Argument> args) {
  Trace& trace = link_->session->trace();
  const std::string& cls = class_name();
  trace.routine_enter(cls, function);
  Value result;
  try {
    result = sole ? sole->invoke(*this, args) : invoke_resolved(function, args);
  } catch (...) {
    trace.routine_failed(cls, function);
    trace.routine_exit(cls, function);
    throw;
  }
  trace.routine_exit(cls, function);
  return result;
}

Value Object::invoke_resolved(std::string_view function, std::span<Argument> args) {
  auto candidates = class_def().functions_named(function);
  if (candidates.empty()) return invoke_undeclared(function, args);
  const FunctionDef* f = resolve(candidates, args);
  if (!f)
    throw RuntimeError("função '" + std::string(function) + "' do objeto '" + class_name() +
                       "' não aceita os argumentos dados (" + std::to_string(args.size()) + ")");
  return f->invoke(*this, args);
}

Value Object::invoke(std::string_view function, std::initializer_list<Value> args) {
  std::vector<Argument> a;
  a.reserve(args.size());
  for (const Value& v : args) a.push_back(Argument{v, ArgMode::ByValue});
  return invoke(function, std::span<Argument>(a));
}

bool Object::has_function(std::string_view function) const {
  return !class_def().functions_named(function).empty();
}

bool Object::has_property(std::string_view name) const { return class_def().property(name) != nullptr; }

Value Object::invoke_undeclared(std::string_view function, std::span<Argument>) {
  throw RuntimeError("função '" + std::string(function) + "' não encontrada no objeto '" + class_name() + "'");
}

Value Object::get_undeclared(std::string_view name) const {
  throw RuntimeError("propriedade '" + std::string(name) + "' não encontrada no objeto '" + class_name() + "'");
}

void Object::set_undeclared(std::string_view name, const Value&) {
  throw RuntimeError("propriedade '" + std::string(name) + "' não encontrada no objeto '" + class_name() + "'");
}

Value Object::get_property(std::string_view name) const {
  const PropertyDef* p = class_def().property(name);
  if (!p) return get_undeclared(name);
  return p->get(*this);
}

void Object::set_property(std::string_view name, const Value& value) {
  const PropertyDef* p = class_def().property(name);
  if (!p) return set_undeclared(name, value);
  if (p->readonly || !p->set)
    throw RuntimeError("propriedade '" + std::string(name) + "' do objeto '" + class_name() +
                       "' é somente leitura");
  p->set(*this, value);
}

Value Object::trigger_event(std::string_view event, std::span<Argument> args) {
  const FunctionDef* e = class_def().event(event);
  if (!e) return Value();
  if (link_ && link_->session && link_->session->trace().is_collecting()) return invoke_traced(e, event, args);
  return e->invoke(*this, args);
}

const ClassDef& AutomationObject::static_class() {
  static const ClassDef def = [] {
    ClassBuilder<AutomationObject> c(static_class_name(), &Object::static_class());
    return c.build();
  }();
  return def;
}

}  // namespace platform::rt
