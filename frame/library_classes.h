// The business classes of the component libraries that their sessions create by name. A class of
// a library's class table that is not listed here cannot be created: its creation fails with the
// status of a class that cannot be created by name.
#pragma once

#include "platform/runtime/classdef.h"

namespace quorin::frame {

const platform::rt::ClassRegistry* library_classes();

}  // namespace quorin::frame
