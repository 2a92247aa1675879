// The status codes of object creation and of the member wrappers: 0 on success, otherwise the
// negative code of the step that failed, returned to the page as the call's HRESULT.
#pragma once

#include "platform/automation/hresult.h"

namespace quorin::frame {

using platform::automation::HRESULT;

enum Status : HRESULT {
  status_ok = 0,
  status_no_type_library = -8201,     // creation: the COM runtime supplied no type library
  status_thread_register = -8205,     // creation: registering the calling thread's session
  status_no_thread_session = -8206,   // creation: no session registered for the calling thread
  status_call_arrays = -8301,         // method: allocating the argument and value arrays
  status_no_business_object = -8302,  // all: the COM object holds no business object
  status_session_create = -8304,      // creation: creating the runtime session
  status_object_create = -8305,       // creation: creating the business object by class name
  status_property_name = -8306,       // get, put: making the property's name object
  status_property_value = -8307,      // put: making the typed value for the property
  status_function_name = -8308,       // method: making the function's name object
  status_argument_value = -8310,      // method: making the typed value for an argument
  status_session = -8312,             // all: getting the business object's session
  status_property_set = -8313,        // put: setting the property on the business object
  status_property_lookup = -8314,     // get: looking the property up
  status_property_read = -8315,       // get: reading the property's value
  status_property_store = -8316,      // put: storing the converted value into the typed value
  status_call_argument = -8318,       // method: making a call argument
  status_invoke = -8319,              // method: the invocation failed (also an unhandled error)
  status_result_read = -8320,         // method: reading the return value
  status_argument_store = -8321,      // method: storing an argument's value
  status_byref_read = -8322,          // method: reading back a by-reference argument
  status_put_convert = -8401,         // put: converting the caller's value
  status_get_convert = -8402,         // get: converting the property's value for the caller
  status_argument_convert = -8403,    // method: converting an argument
  status_byref_convert = -8404,       // method: converting a by-reference argument back
  status_result_convert = -8405,      // method: converting the return value
};

}  // namespace quorin::frame
