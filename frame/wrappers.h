// The member wrappers: one template per kind of member (method, property get, property put),
// driven by the member's description. A wrapper converts the caller's automation arguments into
// runtime values, calls the business function bound to the member (by the member's name when it
// has none bound) or its variable, converts the result and the by-reference arguments back and
// returns 0 or the status of the failed step.
// It releases everything it made on every way out and keeps nothing between calls.
#pragma once

#include <span>

#include "frame/host.h"
#include "platform/automation/variant.h"

namespace quorin::frame {

namespace au = platform::automation;

// `args` hold exactly the member's declared automation types, by-reference ones as VT_BYREF |
// the type (VT_BYREF | VT_BSTR for a text, VT_BYREF | VT_I4 for a long, VT_BYREF | VT_VARIANT for
// an untyped value). `result` receives the value of a member that has one. An object argument of
// another class than the function declares fails as an argument conversion.
HRESULT method_wrapper(Host& host, rt::Object* business, const rt::InterfaceMember& member,
                       std::span<au::VARIANT* const> args, au::VARIANT* result);
HRESULT property_get_wrapper(Host& host, rt::Object* business, const rt::InterfaceMember& member,
                             au::VARIANT* result);
HRESULT property_put_wrapper(Host& host, rt::Object* business, const rt::InterfaceMember& member,
                             const au::VARIANT& value);

// Whether values of a kind pass through a conversion routine (texts, booleans, objects, blobs,
// arrays, dates) or are stored and read directly (integers, longs, ulongs, doubles).
bool needs_conversion(rt::Kind kind);

}  // namespace quorin::frame
