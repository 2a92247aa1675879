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
      clock_(std::make_shared<SystemClock>()) {}

Session::~Session() {
  // Session state may hold objects of this session; they go while the session still stands.
  states_.clear();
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
  object->session_ = this;
  std::shared_ptr<int> live = live_objects_;
  ObjectRef ref(object.release(), [live](Object* o) {
    // A destructor event cannot make the destruction fail; what it raises ends here.
    if (o->alive_) {
      try {
        o->destructor();
      } catch (...) {
      }
    }
    --*live;
    delete o;
  });
  ++*live;
  // When the constructor event fails the object never came to life: releasing it below runs
  // no destructor event.
  ref->constructor();
  ref->alive_ = true;
  return ref;
}

}  // namespace platform::rt
