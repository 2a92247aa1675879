// u_ole: creation by ProgID through the runtime's class store and the error translation.
#include "printing/u_ole.h"

#include "base/db_error.h"
#include "platform/automation/com_ptr.h"
#include "platform/comrt/activation.h"
#include "platform/comrt/foreign_object.h"

namespace quorin {

namespace rt = platform::rt;
namespace au = platform::automation;

std::int32_t u_ole::connecttonewobject(const std::string& progid) {
  object_.reset();
  au::ComPtr<au::IDispatch> dispatch;
  const auto hr = platform::comrt::create_by_progid(progid, au::IID_IDispatch, dispatch.out_void());
  if (hr < 0 || !dispatch) return hr < 0 ? static_cast<std::int32_t>(hr) : -1;
  object_ = platform::comrt::make_foreign_object(dispatch.get());
  return object_ ? 0 : -1;
}

template <class F>
auto u_ole::guarded(F&& f) -> decltype(f()) {
  if (!object_) throw f_create_runtime_error(session_, "Objeto OLE não conectado.");
  try {
    return f();
  } catch (const rt::RuntimeError& e) {
    // The server's description, as the runtime error the session's code reports.
    throw f_create_runtime_error(session_, e.what());
  }
}

rt::Value u_ole::call(std::string_view member, std::initializer_list<rt::Value> args) {
  return guarded([&] { return object_->invoke(member, args); });
}

rt::Value u_ole::get(std::string_view property) {
  return guarded([&] { return object_->get_property(property); });
}

void u_ole::put(std::string_view property, const rt::Value& value) {
  guarded([&] {
    object_->set_property(property, value);
    return 0;
  });
}

}  // namespace quorin
