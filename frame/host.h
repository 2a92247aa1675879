// The runtime host interface: the operations of the hosting runtime and of the COM runtime that
// the frame calls to create objects and to run member wrappers. Every operation answers 0 or a
// negative status; the frame maps a failure to the status code of its step. The default
// implementation is the real runtime; tests derive from it to make a chosen step fail.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "frame/thread_sessions.h"
#include "platform/automation/interfaces.h"
#include "platform/comrt/conversion.h"
#include "platform/comrt/module.h"
#include "platform/runtime/classdef.h"
#include "platform/runtime/session.h"

namespace quorin::frame {

namespace rt = platform::rt;
namespace comrt = platform::comrt;
using platform::automation::HRESULT;

class Host {
 public:
  virtual ~Host() = default;

  // The runtime's name object of a text.
  virtual int make_name(std::string_view text, std::string* out);
  // A runtime session with that library list, creating classes from `classes`.
  virtual int create_session(const char16_t* application_name, const std::string& library_list,
                             int a, int b, const rt::ClassRegistry* classes,
                             std::shared_ptr<rt::Session>* out);
  // The business object of a class name, after its constructor event.
  virtual int create_object(const std::string& class_name, rt::Session& session, rt::ObjectRef* out);
  virtual int type_library(const comrt::ModuleDescriptor& module, platform::automation::ITypeLib** out);
  // The session registered for the calling thread (null when none), and the registration of one,
  // for a module whose objects share one session per thread.
  virtual int thread_session(ThreadSessions& sessions, std::shared_ptr<rt::Session>* out);
  virtual int register_thread_session(ThreadSessions& sessions, const std::shared_ptr<rt::Session>& session);

  virtual int object_session(rt::Object& object, rt::Session** out);
  // The argument and value arrays of a call with n arguments.
  virtual int allocate_call(std::size_t n);
  virtual int typed_value(rt::Kind kind, rt::Session& session, rt::Value* out);
  // Stores `from` into the typed value, converted to its kind.
  virtual int store_value(rt::Value& typed, rt::Value&& from);
  // Moves the value into the call argument (a value made in the argument's own slot stays).
  virtual int call_argument(rt::Value& value, rt::ArgMode mode, rt::Argument* out);
  // Reads a value as a kind (the result, a by-reference argument, a property), taking it: the
  // caller has no further use for `value`.
  virtual int read_value(rt::Value&& value, rt::Kind kind, rt::Value* out);
  virtual void begin_call(rt::Object& object);
  virtual void end_call(rt::Object& object);
  // Calls the member's function: the one bound to the member when its class was described, or
  // by the name `function` when the member has none bound (overloads, declared-only members).
  virtual int invoke(rt::Object& object, const rt::InterfaceMember& member, const std::string& function,
                     std::span<rt::Argument> args, rt::Value* result);
  virtual int find_property(rt::Object& object, const std::string& name, const rt::PropertyDef** out);
  virtual int get_property(rt::Object& object, const rt::PropertyDef& property, rt::Value* out);
  virtual int set_property(rt::Object& object, const std::string& name, const rt::Value& value);

  // The COM runtime's conversion context and its routines by code.
  virtual int make_converter(rt::Session& session, std::optional<comrt::ConversionContext>* out);
  virtual int convert(comrt::ConversionContext& context, int code, void* dest, const void* src);
};

// The real runtime, shared by every object of a module (it keeps no state).
Host& runtime_host();

}  // namespace quorin::frame
