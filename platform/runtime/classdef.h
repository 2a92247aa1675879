// Class descriptions: every class the runtime creates or calls by name declares its functions,
// properties and events once, with member pointers; argument kinds, modes and result kinds are
// deduced from the pointers' types. The same description serves invocation by name and the
// derivation of the class's automation interface (DISPIDs, properties before methods, put before
// get, overloads and untyped results hidden, overrides moved to the front); a module may derive
// it with members left out or an overload's form exposed (interface_shape.h).
//
//   // ucom_database.cpp
//   QUORIN_CLASS(ucom_database, uo_webgen) {
//     c.function("query", &ucom_database::query, {"as_select_stmt"});
//     c.function("queryone", &ucom_database::queryone, {"as_select_stmt"});
//   }
//
// with QUORIN_DECLARE_CLASS(ucom_database) inside the class. Parameter types map to kinds:
// int16_t integer, int32_t long, uint32_t ulong, int64_t longlong, float real, double, bool,
// std::string, Blob, Decimal, Date, Time, DateTime, StringArray, shared_ptr<X> (X an Object) and
// Value (any); std::optional<T> is a T that may be null. A non-const reference parameter is by
// reference; anything else by value, or read-only when named with rt::readonly("name").
//
// A property is a public variable (`c.property("name", &T::x)`) or a getter and a setter
// (`c.property("name", &T::get_x, &T::set_x)`); a setter refuses a value by throwing RuntimeError
// or by returning false (or a negative number). `c.readonly_property` takes either form of get.
// An interface may also list members the object lacks (`c.declared_property<bool>("ib_trace")`,
// `c.declared_function<int32_t(std::string&)>("of_x", {"as_x"})`): they take their DISPID where
// they are declared, and every call of one fails as a call of a missing member does.
#pragma once

#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "platform/runtime/error.h"
#include "platform/runtime/object.h"
#include "platform/runtime/value.h"

namespace platform::rt {

// ---- kinds of C++ types -------------------------------------------------------------------

template <class T>
struct TypeOf;  // kind, from(Value) and to(T) for each supported C++ type

namespace detail {
[[noreturn]] void throw_wrong_object(std::string_view expected);
}  // namespace detail

#define QUORIN_RT_SCALAR(T, K, ACCESSOR, MAKER)                       \
  template <>                                                         \
  struct TypeOf<T> {                                                  \
    static constexpr Kind kind = Kind::K;                             \
    static constexpr bool nullable = false;                           \
    static T from(const Value& v) {                                   \
      if (v.is_null()) return T{};                                    \
      if (v.kind() == Kind::K) return v.ACCESSOR();                   \
      return v.convert_to(Kind::K).ACCESSOR();                        \
    }                                                                 \
    static Value to(const T& x) { return Value::MAKER(x); }           \
    static Value to(T&& x) { return Value::MAKER(std::move(x)); }     \
  };

QUORIN_RT_SCALAR(std::int16_t, Integer, as_integer, integer)
QUORIN_RT_SCALAR(std::int32_t, Long, as_long, long_)
QUORIN_RT_SCALAR(std::uint32_t, ULong, as_ulong, ulong)
QUORIN_RT_SCALAR(std::int64_t, LongLong, as_longlong, longlong)
QUORIN_RT_SCALAR(float, Real, as_real, real)
QUORIN_RT_SCALAR(double, Double, as_double, double_)
QUORIN_RT_SCALAR(bool, Boolean, as_boolean, boolean)
QUORIN_RT_SCALAR(std::string, String, as_string, string)
QUORIN_RT_SCALAR(Blob, Blob, as_blob, blob)
QUORIN_RT_SCALAR(Decimal, Decimal, as_decimal, decimal)
QUORIN_RT_SCALAR(Date, Date, as_date, date)
QUORIN_RT_SCALAR(Time, Time, as_time, time)
QUORIN_RT_SCALAR(DateTime, DateTime, as_datetime, datetime)
QUORIN_RT_SCALAR(StringArray, StringArray, as_string_array, string_array)
#undef QUORIN_RT_SCALAR

template <>
struct TypeOf<Value> {
  static constexpr Kind kind = Kind::Any;
  static constexpr bool nullable = true;
  static Value from(const Value& v) { return v; }
  static Value to(const Value& v) { return v; }
  static Value to(Value&& v) { return std::move(v); }
};

template <class X>
  requires std::is_base_of_v<Object, X>
struct TypeOf<std::shared_ptr<X>> {
  static constexpr Kind kind = Kind::Object;
  static constexpr bool nullable = true;
  static std::shared_ptr<X> from(const Value& v) {
    if (v.is_null()) return nullptr;
    if (v.kind() != Kind::Object) detail::throw_wrong_object("object");
    auto p = std::dynamic_pointer_cast<X>(v.as_object());
    if (!p) detail::throw_wrong_object(X::static_class_name());
    return p;
  }
  static Value to(const std::shared_ptr<X>& x) { return Value::object(x); }
};

template <class T>
struct TypeOf<std::optional<T>> {
  static constexpr Kind kind = TypeOf<T>::kind;
  static constexpr bool nullable = true;
  static std::optional<T> from(const Value& v) {
    if (v.is_null()) return std::nullopt;
    return TypeOf<T>::from(v);
  }
  static Value to(const std::optional<T>& x) { return x ? TypeOf<T>::to(*x) : Value::null(kind); }
  static Value to(std::optional<T>&& x) { return x ? TypeOf<T>::to(std::move(*x)) : Value::null(kind); }
};

// ---- descriptions -------------------------------------------------------------------------

struct ParamSpec {
  ParamSpec(const char* n) : name(n) {}  // NOLINT: names are written as plain literals
  ParamSpec(std::string n, bool ro) : name(std::move(n)), readonly(ro) {}
  std::string name;
  bool readonly = false;
};
inline ParamSpec readonly(std::string name) { return ParamSpec(std::move(name), true); }

struct ParamDef {
  std::string name;
  Kind kind = Kind::Any;
  ArgMode mode = ArgMode::ByValue;
  bool nullable = false;
  // For an object parameter of a given class: whether an object is of that class (a null
  // object always fits). Null when any object fits.
  bool (*accepts)(const Object&) = nullptr;
  const char* object_class = nullptr;  // that class's name, for messages
};

// The call of one function: a thunk the builder makes for the function's exact C++ signature
// and the member pointer it calls, bound once when the class is described. A call converts each
// argument straight into the parameter's C++ type (a text or an untyped value already of the
// parameter's type is passed by reference, not copied) and costs no std::function, no lookup by
// name and no dynamic cast.
class Invoker {
 public:
  using Thunk = Value (*)(const Invoker& self, Object& object, std::span<Argument> args);

  Invoker() = default;
  template <class Pm>
  Invoker(Thunk thunk, Pm target, std::string name) : thunk_(thunk), name_(std::move(name)) {
    static_assert(sizeof(Pm) <= sizeof(target_) && std::is_trivially_copyable_v<Pm>, "member pointer too large");
    std::memcpy(target_, &target, sizeof(Pm));
  }
  explicit operator bool() const { return thunk_ != nullptr; }
  Value operator()(Object& object, std::span<Argument> args) const { return thunk_(*this, object, args); }

  template <class Pm>
  Pm target() const {
    Pm pm;
    std::memcpy(&pm, target_, sizeof(Pm));
    return pm;
  }
  const std::string& name() const { return name_; }

 private:
  Thunk thunk_ = nullptr;
  alignas(std::max_align_t) unsigned char target_[2 * sizeof(void*)] = {};
  std::string name_;  // for the message of a wrong argument count
};

struct FunctionDef {
  std::string name;
  std::vector<ParamDef> params;
  std::optional<Kind> result;  // nullopt: no result; Kind::Any: untyped
  Invoker invoke;
  bool declared_only = false;  // listed in the interface, absent from the object: no invoke
};

struct PropertyDef {
  std::string name;
  Kind kind = Kind::Any;
  bool readonly = false;  // constant, or public for reading only
  std::function<Value(const Object&)> get;
  std::function<void(Object&, const Value&)> set;
  bool declared_only = false;  // listed in the interface, absent from the object: no get or set
};

// One member of the derived automation interface.
enum class MemberKind { Method, PropertyGet, PropertyPut };

struct InterfaceMember {
  int dispid = 0;
  MemberKind kind = MemberKind::Method;
  std::string name;
  std::vector<ParamDef> params;  // a put has one unnamed by-value parameter
  std::optional<Kind> result;    // methods with a value and gets
  // A method's function, bound when the class is described: the one function of that name
  // through the ancestry. Null when the name has several (the call then resolves them by name
  // and arguments, as the runtime's dynamic call does) or the member is only declared.
  const FunctionDef* function = nullptr;
};

class ClassDef {
 public:
  using Factory = std::function<std::unique_ptr<Object>()>;

  ClassDef(std::string name, const ClassDef* parent, Factory factory);

  const std::string& name() const { return name_; }
  const ClassDef* parent() const { return parent_; }
  bool creatable() const { return static_cast<bool>(factory_); }
  std::unique_ptr<Object> make() const;
  // This class or one of its ancestors is `name` (case-insensitive).
  bool is_a(std::string_view name) const;

  // The member an automation caller reaches without a name (a collection's Item, a field's
  // Value), through the ancestry; empty when the class has none.
  const std::string& default_member() const;

  const std::vector<FunctionDef>& own_functions() const { return functions_; }
  const std::vector<PropertyDef>& own_properties() const { return properties_; }
  const std::vector<FunctionDef>& own_events() const { return events_; }

  // Lookups through the ancestry, the class's own first (case-insensitive names). Members that
  // are only declared for the interface are not found: the object lacks them.
  std::vector<const FunctionDef*> functions_named(std::string_view name) const;
  // The one function of that name through the ancestry; null when there is none or several.
  const FunctionDef* sole_function(std::string_view name) const;
  const PropertyDef* property(std::string_view name) const;
  const FunctionDef* event(std::string_view name) const;

  // The automation interface: DISPIDs from 1 without gaps.
  const std::vector<InterfaceMember>& interface_members() const;

 private:
  template <class C>
  friend class ClassBuilder;
  std::vector<InterfaceMember> derive_interface() const;

  std::string name_;
  const ClassDef* parent_;
  Factory factory_;
  std::vector<FunctionDef> functions_;
  std::vector<PropertyDef> properties_;
  std::vector<FunctionDef> events_;
  std::string default_member_;
  std::vector<InterfaceMember> interface_;
  // Functions through the ancestry by the hash of their name without letter case, the class's own
  // first; built with the description (the entries point into functions_ of this class and its
  // ancestors, whose storage no longer moves).
  std::unordered_map<std::uint64_t, std::vector<const FunctionDef*>> by_name_;
  void index_functions();  // derived once, when the description is built
  void bind_methods();     // binds each method of the interface to its function, after the index
};

// ---- the builder --------------------------------------------------------------------------

namespace detail {

// The class check of an object parameter (see ParamDef::accepts).
template <class T>
struct ObjectCheck {
  static constexpr bool (*accepts)(const Object&) = nullptr;
  static constexpr const char* name() { return nullptr; }
};
template <class X>
  requires(std::is_base_of_v<Object, X> && !std::is_same_v<X, Object>)
struct ObjectCheck<std::shared_ptr<X>> {
  static bool check(const Object& o) { return dynamic_cast<const X*>(&o) != nullptr; }
  static constexpr bool (*accepts)(const Object&) = &check;
  static const char* name() { return X::static_class_name(); }
};
template <class X>
struct ObjectCheck<std::optional<std::shared_ptr<X>>> : ObjectCheck<std::shared_ptr<X>> {};

template <class P>
constexpr ArgMode mode_of() {
  if constexpr (std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>>)
    return ArgMode::ByReference;
  else
    return ArgMode::ByValue;
}

template <class... P>
std::vector<ParamDef> param_defs(std::initializer_list<ParamSpec> names, std::string_view fn) {
  constexpr std::size_t n = sizeof...(P);
  if (names.size() != n)
    throw RuntimeError("class description of '" + std::string(fn) + "': " +
                       std::to_string(names.size()) + " names for " + std::to_string(n) +
                       " parameters");
  std::vector<ParamDef> out;
  out.reserve(n);
  ArgMode modes[] = {mode_of<P>()..., ArgMode::ByValue};
  Kind kinds[] = {TypeOf<std::remove_cvref_t<P>>::kind..., Kind::Any};
  bool nullables[] = {TypeOf<std::remove_cvref_t<P>>::nullable..., false};
  bool (*accepts[])(const Object&) = {ObjectCheck<std::remove_cvref_t<P>>::accepts..., nullptr};
  const char* classes[] = {ObjectCheck<std::remove_cvref_t<P>>::name()..., nullptr};
  std::size_t i = 0;
  for (const ParamSpec& s : names) {
    ArgMode m = modes[i];
    if (s.readonly && m == ArgMode::ByValue) m = ArgMode::ReadOnly;
    out.push_back(ParamDef{s.name, kinds[i], m, nullables[i], accepts[i], classes[i]});
    ++i;
  }
  return out;
}

void check_arg_count(std::string_view fn, std::size_t expected, std::size_t given);

template <class R>
constexpr std::optional<Kind> result_kind() {
  if constexpr (std::is_void_v<R>)
    return std::nullopt;
  else
    return TypeOf<std::remove_cvref_t<R>>::kind;
}

// Whether a C++ type is kept as such in a Value's storage (so a value of its kind can be
// passed by reference, without a copy).
template <class T, class Storage>
struct IsStored;
template <class T, class... A>
struct IsStored<T, std::variant<A...>> : std::bool_constant<(std::is_same_v<T, A> || ...)> {};

// One argument as its parameter's C++ type. A read-only parameter whose value already holds that
// type refers to the value itself; anything else (a by-reference parameter, a value of another
// kind, an object of a derived class) is converted into a copy, which a by-reference parameter
// writes back.
template <class P>
class ArgHolder {
 public:
  using T = std::remove_cvref_t<P>;
  static constexpr bool by_reference = mode_of<P>() == ArgMode::ByReference;

  explicit ArgHolder(const Value& v) {
    if constexpr (!by_reference && std::is_same_v<T, Value>) {
      direct_ = &v;
      return;
    } else if constexpr (!by_reference && IsStored<T, Value::Storage>::value) {
      if (v.kind() == TypeOf<T>::kind) {
        if (const T* p = std::get_if<T>(&v.storage())) {
          direct_ = p;
          return;
        }
      }
    }
    held_.emplace(TypeOf<T>::from(v));
  }

  // What the function receives: the copy itself for a by-reference parameter, else the value.
  decltype(auto) get() {
    if constexpr (by_reference) {
      return static_cast<T&>(*held_);
    } else if constexpr (std::is_same_v<T, Value>) {  // always the caller's value itself
      if constexpr (std::is_lvalue_reference_v<P>)
        return static_cast<const T&>(*direct_);
      else
        return T(*direct_);
    } else if constexpr (std::is_lvalue_reference_v<P>) {
      return static_cast<const T&>(direct_ ? *direct_ : *held_);
    } else {
      // A by-value parameter: the converted copy moves in; a stored value is copied once.
      return direct_ ? T(*direct_) : T(std::move(*held_));
    }
  }
  T&& take() { return std::move(*held_); }

 private:
  const T* direct_ = nullptr;
  std::optional<T> held_;
};

// Numbers and booleans are simply read into the parameter.
template <class P>
  requires(std::is_arithmetic_v<std::remove_cvref_t<P>>)
class ArgHolder<P> {
 public:
  using T = std::remove_cvref_t<P>;
  static constexpr bool by_reference = mode_of<P>() == ArgMode::ByReference;

  explicit ArgHolder(const Value& v) : held_(TypeOf<T>::from(v)) {}
  T& get() { return held_; }
  T take() { return held_; }

 private:
  T held_;
};

// The member pointer's class, reached from the object without a dynamic cast: a class's
// description is only ever used for objects of that class or a class derived from it (the class
// description is the object's own, through class_def()).
template <class M>
M& as_member_class(Object& o) {
  return static_cast<M&>(o);
}

template <class M, class R, class... P, std::size_t... I, class Pm>
Value call_member(Object& o, [[maybe_unused]] std::span<Argument> args, Pm pm, std::index_sequence<I...>) {
  M& obj = as_member_class<M>(o);
  [[maybe_unused]] std::tuple<ArgHolder<P>...> held{args[I].value...};
  // By-reference arguments are written back only after the function returned normally.
  auto write_back = [&] {
    ((ArgHolder<P>::by_reference
          ? void(args[I].value = TypeOf<std::remove_cvref_t<P>>::to(std::get<I>(held).take()))
          : void()),
     ...);
  };
  if constexpr (std::is_void_v<R>) {
    (obj.*pm)(std::get<I>(held).get()...);
    write_back();
    return Value();
  } else {
    Value result = TypeOf<std::remove_cvref_t<R>>::to((obj.*pm)(std::get<I>(held).get()...));
    write_back();
    return result;
  }
}

template <class Pm, class M, class R, class... P>
Value invoke_thunk(const Invoker& self, Object& o, std::span<Argument> args) {
  if (args.size() != sizeof...(P)) check_arg_count(self.name(), sizeof...(P), args.size());
  return call_member<M, R, P...>(o, args, self.target<Pm>(), std::index_sequence_for<P...>{});
}

template <class M, class R, class... P, class Pm>
Invoker make_invoker(std::string name, Pm pm) {
  return Invoker(&invoke_thunk<Pm, M, R, P...>, pm, std::move(name));
}

}  // namespace detail

template <class C>
class ClassBuilder {
 public:
  ClassBuilder(std::string name, const ClassDef* parent) : def_(std::move(name), parent, factory()) {}

  template <class M, class R, class... P>
  ClassBuilder& function(std::string name, R (M::*pm)(P...), std::initializer_list<ParamSpec> names) {
    add_function<M, R, P...>(def_.functions_, std::move(name), pm, names);
    return *this;
  }
  template <class M, class R, class... P>
  ClassBuilder& function(std::string name, R (M::*pm)(P...) const, std::initializer_list<ParamSpec> names) {
    add_function<M, R, P...>(def_.functions_, std::move(name), pm, names);
    return *this;
  }
  template <class M, class R, class... P>
  ClassBuilder& event(std::string name, R (M::*pm)(P...), std::initializer_list<ParamSpec> names) {
    add_function<M, R, P...>(def_.events_, std::move(name), pm, names);
    return *this;
  }

  // A public variable: put and get. `readonly_property` gives only a get.
  template <class M, class T>
    requires(!std::is_function_v<T>)
  ClassBuilder& property(std::string name, T M::*pm) {
    return add_property<M, T>(std::move(name), pm, false);
  }
  template <class M, class T>
    requires(!std::is_function_v<T>)
  ClassBuilder& readonly_property(std::string name, T M::*pm) {
    return add_property<M, T>(std::move(name), pm, true);
  }

  // A property of a getter and a setter. The setter refuses a value by throwing RuntimeError, or
  // by returning false (bool) or a negative number; the property then keeps its value.
  template <class M, class G, class N, class S, class A>
  ClassBuilder& property(std::string name, G (M::*getter)() const, S (N::*setter)(A)) {
    static_assert(std::is_base_of_v<N, C>, "member of another class");
    using Plain = std::remove_cvref_t<G>;
    static_assert(std::is_same_v<Plain, std::remove_cvref_t<A>>, "getter and setter of different types");
    static_assert(std::is_void_v<S> || std::is_same_v<S, bool> || std::is_integral_v<S>,
                  "a setter returns nothing, a bool or a status number");
    PropertyDef& p = add_getter<M, G>(std::move(name), getter, false);
    p.set = [setter, n = p.name](Object& o, const Value& v) {
      N& obj = dynamic_cast<N&>(o);
      if constexpr (std::is_void_v<S>) {
        (obj.*setter)(TypeOf<Plain>::from(v));
      } else {
        const S answer = (obj.*setter)(TypeOf<Plain>::from(v));
        bool refused;
        if constexpr (std::is_same_v<S, bool>)
          refused = !answer;
        else
          refused = answer < 0;
        if (refused) throw RuntimeError("valor recusado pela propriedade '" + n + "'");
      }
    };
    return *this;
  }
  // A property pages only read, whose value the object's own code keeps.
  template <class M, class G>
  ClassBuilder& readonly_property(std::string name, G (M::*getter)() const) {
    add_getter<M, G>(std::move(name), getter, true);
    return *this;
  }

  // Members the interface lists and the object lacks, typed as if they existed: a property
  // (`declared_readonly_property` for one with only a get) and a function of signature Sig
  // (`int32_t(std::string&)`). They take their DISPID in declaration order; a call fails as the
  // call of a missing member.
  template <class T>
  ClassBuilder& declared_property(std::string name) {
    return add_declared_property<T>(std::move(name), false);
  }
  template <class T>
  ClassBuilder& declared_readonly_property(std::string name) {
    return add_declared_property<T>(std::move(name), true);
  }
  template <class Sig>
  ClassBuilder& declared_function(std::string name, std::initializer_list<ParamSpec> names) {
    FunctionDef f = declared_signature(static_cast<Sig*>(nullptr), names, name);
    f.name = std::move(name);
    f.declared_only = true;
    def_.functions_.push_back(std::move(f));
    return *this;
  }

  // The member reached without a name (DISPID_VALUE for automation callers).
  ClassBuilder& default_member(std::string name) {
    def_.default_member_ = std::move(name);
    return *this;
  }

  ClassDef build() {
    def_.interface_ = def_.derive_interface();
    ClassDef built = std::move(def_);
    built.index_functions();
    built.bind_methods();
    return built;
  }

 private:
  static ClassDef::Factory factory() {
    if constexpr (std::is_default_constructible_v<C> && !std::is_abstract_v<C>)
      return [] { return std::unique_ptr<Object>(std::make_unique<C>()); };
    else
      return {};
  }

  template <class M, class R, class... P, class Pm>
  static void add_function(std::vector<FunctionDef>& into, std::string name, Pm pm,
                           std::initializer_list<ParamSpec> names) {
    static_assert(std::is_base_of_v<M, C>, "member of another class");
    FunctionDef f;
    f.params = detail::param_defs<P...>(names, name);
    f.result = detail::result_kind<R>();
    f.invoke = detail::make_invoker<M, R, P...>(name, pm);
    f.name = std::move(name);
    into.push_back(std::move(f));
  }

  template <class R, class... P>
  static FunctionDef declared_signature(R (*)(P...), std::initializer_list<ParamSpec> names, std::string_view fn) {
    FunctionDef f;
    f.params = detail::param_defs<P...>(names, fn);
    f.result = detail::result_kind<R>();
    return f;
  }

  template <class T>
  ClassBuilder& add_declared_property(std::string name, bool ro) {
    PropertyDef p;
    p.name = std::move(name);
    p.kind = TypeOf<std::remove_cvref_t<T>>::kind;
    p.readonly = ro;
    p.declared_only = true;
    def_.properties_.push_back(std::move(p));
    return *this;
  }

  template <class M, class G>
  PropertyDef& add_getter(std::string name, G (M::*getter)() const, bool ro) {
    static_assert(std::is_base_of_v<M, C>, "member of another class");
    using Plain = std::remove_cvref_t<G>;
    PropertyDef p;
    p.name = std::move(name);
    p.kind = TypeOf<Plain>::kind;
    p.readonly = ro;
    p.get = [getter](const Object& o) { return TypeOf<Plain>::to((dynamic_cast<const M&>(o).*getter)()); };
    def_.properties_.push_back(std::move(p));
    return def_.properties_.back();
  }

  template <class M, class T>
  ClassBuilder& add_property(std::string name, T M::*pm, bool ro) {
    static_assert(std::is_base_of_v<M, C>, "member of another class");
    using Plain = std::remove_cv_t<T>;
    PropertyDef p;
    p.name = std::move(name);
    p.kind = TypeOf<Plain>::kind;
    p.readonly = ro || std::is_const_v<T>;
    p.get = [pm](const Object& o) { return TypeOf<Plain>::to(dynamic_cast<const M&>(o).*pm); };
    if constexpr (!std::is_const_v<T>) {
      if (!p.readonly)
        p.set = [pm](Object& o, const Value& v) { dynamic_cast<M&>(o).*pm = TypeOf<Plain>::from(v); };
    }
    def_.properties_.push_back(std::move(p));
    return *this;
  }

  ClassDef def_;
};

// ---- the registry of creatable classes ---------------------------------------------------

// The classes a session can create by name: those of the module, of tests, and of shared
// objects found in library folders. Filled before sessions use it, then only read.
class ClassRegistry {
 public:
  void add(const ClassDef& def);  // a second class of the same name replaces the first
  const ClassDef* find(std::string_view name) const;
  std::vector<const ClassDef*> all() const;

 private:
  std::map<std::string, const ClassDef*> by_name_;  // lower-case names
};

}  // namespace platform::rt

// Inside a class: its description and the virtual that reports it.
#define QUORIN_DECLARE_CLASS(cls)                                                   \
 public:                                                                            \
  static const ::platform::rt::ClassDef& static_class();                            \
  static const char* static_class_name() { return #cls; }                           \
  const ::platform::rt::ClassDef& class_def() const override { return static_class(); }

// At namespace scope in the class's .cpp, followed by a block that declares the members on `c`.
// The description is built on first use, never during static initialisation.
#define QUORIN_CLASS(cls, parent)                                                        \
  static void quorin_describe_##cls(::platform::rt::ClassBuilder<cls>& c);               \
  const ::platform::rt::ClassDef& cls::static_class() {                                  \
    static_assert(std::is_base_of_v<parent, cls>, "a class derives from its parent");    \
    static const ::platform::rt::ClassDef def = [] {                                     \
      ::platform::rt::ClassBuilder<cls> c(#cls, &parent::static_class());                \
      quorin_describe_##cls(c);                                                          \
      return c.build();                                                                  \
    }();                                                                                 \
    return def;                                                                          \
  }                                                                                      \
  static void quorin_describe_##cls([[maybe_unused]] ::platform::rt::ClassBuilder<cls>& c)
