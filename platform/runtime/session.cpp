// Session: creation of objects by class name with their constructor and destructor events,
// the library list, per-session state and the session clock.
#include "platform/runtime/session.h"

#include <system_error>

#include "platform/runtime/strings.h"

namespace platform::rt {

Session::Session(std::shared_ptr<const ClassRegistry> classes, LibraryList libraries,
                 std::string application_name)
    : classes_(classes ? std::move(classes) : std::make_shared<const ClassRegistry>()),
      libraries_(std::move(libraries)),
      application_name_(std::move(application_name)),
      clock_(std::make_shared<SystemClock>()),
      link_(std::make_shared<SessionLink>()) {
  link_->session = this;
}

Session::~Session() {
  // Session state may hold objects of this session; they go while the session still stands,
  // newest state first. A destructor event that asks for a state already gone makes it afresh,
  // and that one goes in a later round.
  while (!state_order_.empty()) {
    const std::type_index key = state_order_.back();
    state_order_.pop_back();
    auto it = states_.find(key);
    if (it == states_.end()) continue;
    std::shared_ptr<void> doomed = std::move(it->second);
    states_.erase(it);
    doomed.reset();
  }
  states_.clear();
  if (trace_.is_open()) trace_.close();
  link_->session = nullptr;
}

void Session::set_clock(std::shared_ptr<const Clock> clock) {
  if (clock) clock_ = std::move(clock);
}

const ClassDef* Session::find_class(std::string_view class_name) const {
  const ClassDef* def = classes_->find(class_name);
  return def ? def : libraries_.find_class(class_name);
}

ObjectRef Session::create(std::string_view class_name) {
  const ClassDef* def = find_class(class_name);
  if (!def) throw RuntimeError("classe '" + std::string(class_name) + "' não encontrada");
  return adopt(def->make());
}

ObjectRef Session::adopt(std::unique_ptr<Object> object) {
  object->link_ = link_;
  ObjectRef ref(object.release(), [](Object* o) {
    // A destructor event cannot make the destruction fail; what it raises ends here.
    if (o->alive_) {
      if (Session* s = o->link_->session) s->trace_.object_destroyed(o->class_name());
      try {
        o->destructor();
      } catch (...) {
      }
    }
    --o->link_->live_objects;
    delete o;
  });
  ++link_->live_objects;
  // When the constructor event fails the object never came to life: releasing it below runs
  // no destructor event.
  ref->constructor();
  ref->alive_ = true;
  trace_.object_created(ref->class_name());
  return ref;
}

ObjectRef keep_session(ObjectRef object) {
  if (!object || !object->has_session()) return object;
  std::shared_ptr<Session> session = object->session().weak_from_this().lock();
  if (!session) return object;
  // Members go in reverse order: the object before the session it may still need.
  struct Pin {
    std::shared_ptr<Session> session;
    ObjectRef object;
  };
  Object* raw = object.get();
  return ObjectRef(std::make_shared<Pin>(Pin{std::move(session), std::move(object)}), raw);
}

}  // namespace platform::rt
