// The run time's shared Message object of a session: the parameters a closing window or a called
// object leaves for its caller (a number, a text, an object). One per session, kept in the
// session's state; the components open no windows, so only code of the session itself fills it.
// Not a message list for pages (that is ucom_msg).
#pragma once

#include <memory>
#include <string>

#include "platform/runtime/object.h"
#include "platform/runtime/session.h"

namespace quorin {

struct MessageObject {
  double doubleparm = 0;
  std::string stringparm;
  std::shared_ptr<platform::rt::Object> powerobjectparm;
};

// The session's Message object, made empty on first use.
inline MessageObject& message_object(platform::rt::Session& session) { return session.state<MessageObject>(); }

}  // namespace quorin
