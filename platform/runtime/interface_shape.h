// A module's changes to the automation interfaces it derives from class descriptions: members a
// build leaves out of a class's interface, and forms of an overloaded name it exposes all the same.
// The class descriptions stay one per class; a module that needs another interface for the same
// class asks for it here. Not a way to add members a class does not declare.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/runtime/classdef.h"

namespace platform::rt {

struct InterfaceShape {
  // Properties and functions left out of every interface, by name (case-insensitive).
  std::vector<std::string> left_out;
  // One form of an overloaded function that is a member all the same: its class, its name and
  // the number of its parameters.
  struct ExposedForm {
    std::string class_name;
    std::string function;
    std::size_t arguments = 0;
  };
  std::vector<ExposedForm> exposed_forms;

  bool empty() const { return left_out.empty() && exposed_forms.empty(); }
};

// The interface of `def` derived under `shape` (DISPIDs from 1 without gaps, by the same rules as
// the class's own interface). Methods are bound to their functions when a name has one form, and
// an exposed form to itself.
std::vector<InterfaceMember> shaped_interface(const ClassDef& def, const InterfaceShape& shape);

}  // namespace platform::rt
