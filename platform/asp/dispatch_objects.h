// The automation faces of the ASP objects: IDispatch objects that pages and components call late
// bound, by name, ignoring letter case, as they called IIS's objects. Each face shares ownership
// of its plain object, so a face kept after the request context is gone stays valid.
//
// Members (a collection argument is a key, or a 1-based index when it is a number):
// - Session: Value(key) [default, get/put], Contents [get: the collection; Contents(key) get/put],
//   SessionID [get], Timeout [get/put], Abandon().
// - Application: Value(key) [default, get/put], Contents, Lock(), UnLock().
// - Request: Item(key) [default; QueryString, then Form, then ServerVariables], Form, QueryString,
//   ServerVariables [each: the collection, or Form(key) for its item].
// - a Request collection: Item(key or index) [default; a missing key gives Empty, an index out of
//   range DISP_E_BADINDEX; no argument gives the whole collection as URL-encoded text, for
//   QueryString its QUERY_STRING], Count, Key(index).
// - a Contents collection: Item(key or index) [default, get/put], Count, Key(index), Remove(key or
//   index), RemoveAll().
// - Response: Write(value) [Null writes nothing], ContentType, Status, Charset, Buffer [get/put],
//   Redirect(url), End(), Clear(), Flush(), AddHeader(name, value), Cookies(name) [get/put],
//   IsClientConnected [get].
// - Server: MapPath(path) [E_FAIL without a mapper, E_INVALIDARG when the mapper refuses],
//   URLEncode(text), HTMLEncode(text), ScriptTimeout [get/put].
#pragma once

#include <memory>

#include "platform/asp/application.h"
#include "platform/asp/request.h"
#include "platform/asp/response.h"
#include "platform/asp/server.h"
#include "platform/asp/session.h"
#include "platform/automation/com_ptr.h"
#include "platform/automation/interfaces.h"

namespace platform::asp {

automation::ComPtr<automation::IDispatch> session_dispatch(std::shared_ptr<Session> session);
automation::ComPtr<automation::IDispatch> request_dispatch(std::shared_ptr<Request> request);
automation::ComPtr<automation::IDispatch> response_dispatch(std::shared_ptr<Response> response);
automation::ComPtr<automation::IDispatch> server_dispatch(std::shared_ptr<Server> server);
automation::ComPtr<automation::IDispatch> application_dispatch(
    std::shared_ptr<Application> application);

}  // namespace platform::asp
