// Session: one runtime session. It creates objects by class name, holds the library list and
// owns every per-session thing (the transaction sqlca, globals, shared variables, the trace
// state, the settings default, the application context) as typed session state. Two sessions
// never share mutable state.
//
// Lifetime. A session made with std::make_shared lives as long as its owner (the COM object) or
// any holder outside it that took its objects through keep_session: a page's object returned by a
// member, a component kept by another component. The session does not hold those references and
// its objects hold none to it, so state that keeps objects of its own session makes no cycle:
// when the last outside holder lets go, the session's state goes (its objects' destructor events
// run while the session stands), then the session. An object that outlives its session anyway
// (a plain reference kept past the owner) finds no session and fails cleanly.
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
#include "platform/runtime/trace.h"

namespace platform::rt {

class Session : public std::enable_shared_from_this<Session> {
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
  // States go with the session, the newest first (one made later may use one made before it).
  template <class T>
  T& state() {
    const std::type_index key(typeid(T));
    if (auto it = states_.find(key); it != states_.end() && it->second) return *static_cast<T*>(it->second.get());
    std::shared_ptr<T> made;
    if constexpr (std::is_constructible_v<T, Session&>)
      made = std::make_shared<T>(*this);
    else
      made = std::make_shared<T>();
    T& ref = *made;
    states_[key] = std::move(made);
    state_order_.push_back(key);
    return ref;
  }
  template <class T>
  bool has_state() const {
    auto it = states_.find(std::type_index(typeid(T)));
    return it != states_.end() && it->second;
  }

  // The clock business code reads; the system clock unless a test injects another.
  const Clock& clock() const { return *clock_; }
  void set_clock(std::shared_ptr<const Clock> clock);

  // Objects created by this session and not yet destroyed.
  int live_objects() const { return link_->live_objects; }

  // What outlives the session: a link whose pointer the session clears when it goes, for
  // holders that may outlive it and must then do nothing.
  std::shared_ptr<const SessionLink> link() const { return link_; }

  // The session's execution trace (trace.h).
  Trace& trace() { return trace_; }
  const Trace& trace() const { return trace_; }

 private:
  ObjectRef adopt(std::unique_ptr<Object> object);

  std::shared_ptr<const ClassRegistry> classes_;
  LibraryList libraries_;
  std::string application_name_;
  std::shared_ptr<const Clock> clock_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
  std::vector<std::type_index> state_order_;  // in the order the states were made
  // Shared with the session's objects and their deleters: it outlives the session, which clears
  // its pointer when it goes.
  std::shared_ptr<SessionLink> link_;
  Trace trace_{*this};
};

// A reference to `object` that also keeps its session alive, for holders outside the session:
// the automation objects that hand it to a page or to another component. The object goes first
// when the last such reference goes, so its destructor event still runs with its session. An
// object without a session, or one whose session is not shared-owned (a session on a test's
// stack, which outlives its objects by construction), is handed back as it is.
ObjectRef keep_session(ObjectRef object);

}  // namespace platform::rt
