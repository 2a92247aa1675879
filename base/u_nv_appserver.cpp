// u_nv_appserver: the object context and its intrinsic objects, late bound as a page reached them.
#include "base/u_nv_appserver.h"

#include "platform/automation/dispatch_object.h"
#include "platform/automation/variant.h"
#include "platform/comrt/activation.h"

namespace quorin {

namespace au = platform::automation;

u_nv_appserver::u_nv_appserver() { init(); }

void u_nv_appserver::init() {
  io_objcontext.reset();
  au::ComPtr<au::IDispatch> server;
  if (au::FAILED(platform::comrt::create_by_progid(platform::comrt::app_server_progid, au::IID_IDispatch,
                                               server.out_void())) ||
      !server)
    return;
  au::Variant context;
  if (au::FAILED(au::invoke_by_name(server.get(), "GetObjectContext", au::DISPATCH_METHOD, {}, &context)))
    return;
  if (context.vt() == au::VT_DISPATCH && context.get()->pdispVal)
    io_objcontext = au::ComPtr<au::IDispatch>(context.get()->pdispVal);
}

au::ComPtr<au::IDispatch> u_nv_appserver::item(std::string_view name) {
  if (!io_objcontext) init();
  if (!io_objcontext) return {};
  au::Variant value;
  if (au::FAILED(au::invoke_by_name(io_objcontext.get(), "Item",
                                au::DISPATCH_METHOD | au::DISPATCH_PROPERTYGET,
                                {au::Variant::string(name)}, &value)))
    return {};
  if (value.vt() != au::VT_DISPATCH || !value.get()->pdispVal) return {};
  return au::ComPtr<au::IDispatch>(value.get()->pdispVal);
}

au::ComPtr<au::IDispatch> u_nv_appserver::getsessionobject() { return item("Session"); }
au::ComPtr<au::IDispatch> u_nv_appserver::getrequestobject() { return item("Request"); }
au::ComPtr<au::IDispatch> u_nv_appserver::getresponseobject() { return item("Response"); }
au::ComPtr<au::IDispatch> u_nv_appserver::getserverobject() { return item("Server"); }
au::ComPtr<au::IDispatch> u_nv_appserver::getapplicationobject() { return item("Application"); }

}  // namespace quorin
