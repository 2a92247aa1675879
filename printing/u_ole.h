// u_ole: an automation object created by ProgID whose errors become runtime errors of the session
// (f_create_runtime_error with the server's description), so that an error the server answers
// ends the calling function. Not a general OLE container: no controls, no storage.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/runtime/object.h"
#include "platform/runtime/session.h"

namespace quorin {

class u_ole {
 public:
  explicit u_ole(platform::rt::Session& session) : session_(session) {}

  // 0, or a negative number (the HRESULT) when the ProgID is not registered or the object cannot
  // be made.
  std::int32_t connecttonewobject(const std::string& progid);
  void disconnectobject() { object_.reset(); }
  bool connected() const { return object_ != nullptr; }

  // A method, a property read and a property write, late bound. The server's error is thrown as
  // the session's runtime error.
  platform::rt::Value call(std::string_view member, std::initializer_list<platform::rt::Value> args = {});
  platform::rt::Value get(std::string_view property);
  void put(std::string_view property, const platform::rt::Value& value);

  // The runtime object behind the automation object (null when not connected).
  const platform::rt::ObjectRef& object() const { return object_; }

 private:
  template <class F>
  auto guarded(F&& f) -> decltype(f());

  platform::rt::Session& session_;
  platform::rt::ObjectRef object_;
};

}  // namespace quorin
