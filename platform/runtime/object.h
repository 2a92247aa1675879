// Object: the base of every object the runtime hosts and can reach by name (business objects,
// service classes, invokable functions, result sets). It knows its class description and its
// session, raises the standard events and offers invocation and property access by name.
// Plain C++ classes that nobody creates or calls by name do not derive from it.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/runtime/value.h"

namespace platform::rt {

class ClassDef;
struct FunctionDef;
class Session;

// What an object holds of its session: the session while it stands (null once it has gone), and
// the number of its live objects.
struct SessionLink {
  Session* session = nullptr;
  int live_objects = 0;
};

// How an argument is handed to a function.
enum class ArgMode : int {
  ByReference = 0,
  ByValue = 1,
  ReadOnly = 2,
};

// One call argument. A by-reference change made by the callee is read back from `value`.
struct Argument {
  Value value;
  ArgMode mode = ArgMode::ByValue;
};

class Object : public std::enable_shared_from_this<Object> {
 public:
  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() = default;

  // The root description: a class without members. Every registered class derives from it.
  static const ClassDef& static_class();
  static const char* static_class_name() { return "nonvisualobject"; }
  virtual const ClassDef& class_def() const { return static_class(); }
  // The name the object was created under (the class name of its description).
  const std::string& class_name() const;
  // Whether the object's class is `name` or derives from it (case-insensitive).
  bool is_a(std::string_view name) const;

  // The session that created the object. An object made outside a session (plain construction
  // in a test), or one kept past the end of its session, has none and this throws RuntimeError.
  Session& session() const;
  bool has_session() const { return link_ && link_->session; }

  // The standard events. The runtime raises constructor after creation and destructor before
  // destruction; the object-control adapter raises activate and deactivate.
  virtual void constructor() {}
  virtual void destructor() {}
  virtual void activate() {}
  virtual void deactivate() {}

  // Late-bound access by name (case-insensitive), as the runtime's dynamic calls. Overloads are
  // resolved by argument count, then by how well the argument kinds fit. Throw RuntimeError when
  // the member is missing or an argument cannot be converted; an error raised by the function
  // itself passes through unchanged.
  Value invoke(std::string_view function, std::span<Argument> args);
  Value invoke(std::string_view function, std::initializer_list<Value> args);
  // The call of a function already found in this object's class description (a member of its
  // automation interface, bound when the class was described): the same call as by its name,
  // without the lookup.
  Value invoke_bound(const FunctionDef& function, std::span<Argument> args);
  Value get_property(std::string_view name) const;
  void set_property(std::string_view name, const Value& value);
  bool has_function(std::string_view function) const;
  bool has_property(std::string_view name) const;
  // Raises a declared event by name; an event the class does not declare answers a null Any
  // (the runtime's TriggerEvent on a missing event does nothing).
  Value trigger_event(std::string_view event, std::span<Argument> args);

  // A call from outside begins and ends. Nested calls keep a depth count.
  void begin_call() { ++call_depth_; }
  void end_call() {
    if (call_depth_ > 0) --call_depth_;
  }
  int call_depth() const { return call_depth_; }

 protected:
  // Members the class description does not declare. The defaults report the member missing;
  // an automation object from outside (AutomationObject) answers its own.
  virtual Value invoke_undeclared(std::string_view function, std::span<Argument> args);
  virtual Value get_undeclared(std::string_view name) const;
  virtual void set_undeclared(std::string_view name, const Value& value);

 private:
  friend class Session;
  Value invoke_traced(const FunctionDef* sole, std::string_view function, std::span<Argument> args);
  Value invoke_resolved(std::string_view function, std::span<Argument> args);

  std::shared_ptr<SessionLink> link_;
  bool alive_ = false;  // the constructor event has run
  int call_depth_ = 0;
};

// An automation object from outside the runtime (a collection of the ASP objects, an object of
// another module) held in a Value of kind Object: business code calls its members by name
// through invoke, get_property and set_property, and they go to the object itself, late bound.
// The automation layer implements it over the object's IDispatch and holds one counted
// reference to it for as long as this object lives. Its class is "oleobject", without members
// of its own and not creatable by name.
class AutomationObject : public Object {
 public:
  static const ClassDef& static_class();
  static const char* static_class_name() { return "oleobject"; }
  const ClassDef& class_def() const override { return static_class(); }

  // A method, or a property read with arguments (Item("key") of a collection). By-reference
  // arguments are read back into `args`. RuntimeError when the object refuses the call.
  virtual Value call(std::string_view member, std::span<Argument> args) = 0;
  virtual Value get(std::string_view property) const = 0;
  virtual void put(std::string_view property, const Value& value) = 0;

 protected:
  Value invoke_undeclared(std::string_view function, std::span<Argument> args) override {
    return call(function, args);
  }
  Value get_undeclared(std::string_view name) const override { return get(name); }
  void set_undeclared(std::string_view name, const Value& value) override { put(name, value); }
};

}  // namespace platform::rt
