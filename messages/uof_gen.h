// uof_gen: the base of the business functions invoked by name. A descendant (in a run-time
// library, created by class name) overrides `invoke`, reads its arguments from `data_in` with the
// bag's typed getters and writes its results and messages into `data_out`; it reports a failure
// by raising rt::RuntimeError, whose text the invocation component hands to the page. Not the
// invocation component itself.
#pragma once

#include <memory>

#include "messages/nv_array_assoc.h"
#include "platform/runtime/classdef.h"
#include "platform/runtime/object.h"

namespace quorin {

class uof_gen : public platform::rt::Object {
  QUORIN_DECLARE_CLASS(uof_gen)

 public:
  using platform::rt::Object::invoke;  // the call by name stays reachable beside the function

  // The function's work; the base class does nothing.
  virtual void invoke(std::shared_ptr<nv_array_assoc> data_in, std::shared_ptr<nv_array_assoc> data_out);
};

}  // namespace quorin
