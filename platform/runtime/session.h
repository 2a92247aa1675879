// Session: one runtime session. It creates objects by class name, holds the library list and
// owns every per-session thing (the transaction sqlca, globals, shared variables, the trace
// state, the settings default, the application context) as typed session state. Two sessions
// never share mutable state. A session must outlive the objects it created.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/runtime/classdef.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/library.h"
#include "platform/runtime/object.h"

namespace platform::rt {

class Session {
 public:
  // `classes` are the classes this session can create by name; `libraries` its library list.
  explicit Session(std::shared_ptr<const ClassRegistry> classes, LibraryList libraries = {},
                   std::string application_name = {});
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session();

  const std::string& application_name() const { return application_name_; }
  const ClassRegistry& classes() const { return *classes_; }
  LibraryList& library_list() { return libraries_; }
  const LibraryList& library_list() const { return libraries_; }
  // The class `create` makes for that name: the module's classes first, then those the library
  // folders brought, in list order; null when none has it.
  const ClassDef* find_class(std::string_view class_name) const;

  // Creates an object by class name and raises its constructor event. Releasing the last
  // reference raises its destructor event, then destroys it. Throws RuntimeError when the class
  // is unknown or not creatable, or when the constructor event fails.
  ObjectRef create(std::string_view class_name);
  template <class T>
  std::shared_ptr<T> create_as(std::string_view class_name) {
    auto p = std::dynamic_pointer_cast<T>(create(class_name));
    if (!p) throw RuntimeError("a classe '" + std::string(class_name) + "' não é do tipo esperado");
    return p;
  }
  template <class T>
  std::shared_ptr<T> create() {
    return create_as<T>(T::static_class_name());
  }
  // Wraps an object made directly (a plain C++ construction of a registered class) so that it
  // belongs to this session, with the same constructor and destructor events.
  template <class T, class... A>
  std::shared_ptr<T> make(A&&... args) {
    return std::static_pointer_cast<T>(adopt(std::make_unique<T>(std::forward<A>(args)...)));
  }

  // Per-session state of type T, created on first use (from the Session when T takes one).
  template <class T>
  T& state() {
    auto& slot = states_[std::type_index(typeid(T))];
    if (!slot) {
      if constexpr (std::is_constructible_v<T, Session&>)
        slot = std::make_shared<T>(*this);
      else
        slot = std::make_shared<T>();
    }
    return *std::static_pointer_cast<T>(slot);
  }
  template <class T>
  bool has_state() const {
    return states_.count(std::type_index(typeid(T))) != 0;
  }

  // The clock business code reads; the system clock unless a test injects another.
  const Clock& clock() const { return *clock_; }
  void set_clock(std::shared_ptr<const Clock> clock);

  // Objects created by this session and not yet destroyed.
  int live_objects() const { return *live_objects_; }

 private:
  ObjectRef adopt(std::unique_ptr<Object> object);

  std::shared_ptr<const ClassRegistry> classes_;
  LibraryList libraries_;
  std::string application_name_;
  std::shared_ptr<const Clock> clock_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
  // Shared with the deleters of the session's objects, so a count never dangles.
  std::shared_ptr<int> live_objects_ = std::make_shared<int>(0);
};

}  // namespace platform::rt
