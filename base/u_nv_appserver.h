// u_nv_appserver: the COM+ object context of the current call, fetched from the application-server
// object "MTxAS.AppServer.1", and the ASP objects Session, Request, Response, Server and
// Application read from its Item collection as automation objects. Lives for one function; it
// caches nothing between instances. Outside a COM+ context every getter gives null. Not the
// readers that business code calls (request_context.h).
#pragma once

#include <string_view>

#include "platform/automation/com_ptr.h"
#include "platform/automation/interfaces.h"

namespace quorin {

class u_nv_appserver {
 public:
  // Fetches the context (init).
  u_nv_appserver();

  // Creates the application-server object, keeps what its GetObjectContext gives (null outside
  // a context, or when the object cannot be made) and lets the server object go.
  void init();

  // The ASP object of that name, or null: outside a context, or when the context has none.
  platform::automation::ComPtr<platform::automation::IDispatch> getsessionobject();
  platform::automation::ComPtr<platform::automation::IDispatch> getrequestobject();
  platform::automation::ComPtr<platform::automation::IDispatch> getresponseobject();
  platform::automation::ComPtr<platform::automation::IDispatch> getserverobject();
  platform::automation::ComPtr<platform::automation::IDispatch> getapplicationobject();

  // The context itself (null outside COM+).
  const platform::automation::ComPtr<platform::automation::IDispatch>& objcontext() const {
    return io_objcontext;
  }

 private:
  platform::automation::ComPtr<platform::automation::IDispatch> item(std::string_view name);

  platform::automation::ComPtr<platform::automation::IDispatch> io_objcontext;
};

}  // namespace quorin
