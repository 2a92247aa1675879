// The static description of a component module that the COM runtime works from: the module
// descriptor and its class table. A module fills them once as constant data and passes them to
// registration, the class-object routine and the type-library routine. Not the module's entry
// points: those are the module's own (they call into the routines declared here and elsewhere in
// this layer).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/automation/guid.h"
#include "platform/automation/hresult.h"
#include "platform/runtime/classdef.h"
#include "platform/runtime/library.h"

namespace platform::comrt {

using automation::CLSID;
using automation::GUID;
using automation::HRESULT;
using automation::IID;

// Creates one object of a class, unreferenced (count 0), into *out; the caller takes the first
// reference through QueryInterface. Returns 0 or a negative status; *out stays null on failure.
using ClassCreator = HRESULT (*)(void** out);

// The module lock function a module hands out: flag 1 takes a lock, 0 gives one back.
using ModuleLockFn = void (*)(int flag);

struct InterfaceEntry {
  const IID* iid = nullptr;
  std::string name;  // "Iucom_database"
  std::int32_t kind = 1;  // 1: the dual interface the type library describes
};

struct ClassEntry {
  const CLSID* clsid = nullptr;
  std::int32_t interface_count = 1;
  InterfaceEntry interface;
  std::string coclass_name;         // "CoClass_ucom_database"
  std::string business_class;       // "ucom_database"
  std::string progid;               // "orvex11.ucom_database"
  std::string versioned_progid;     // "orvex11.ucom_database.1.0"
  std::uint16_t major_version = 1;
  std::uint16_t minor_version = 0;
  std::string version_text = "1.0";
  std::int32_t reserved = 0;
  ClassCreator creator = nullptr;
  // The class's interface in this module when the module shapes it (a build that leaves members
  // out or exposes a form of an overload); null: the business class's own interface.
  const std::vector<rt::InterfaceMember>* members = nullptr;
};

struct ModuleDescriptor {
  std::int32_t class_count = 0;
  // The module's own file: the library list of its runtime sessions and the file that holds
  // (describes) its type library. Filled when the module is loaded.
  const std::string* session_library_path = nullptr;
  const char16_t* session_application_name = nullptr;  // always null
  std::int32_t server_kind = 0;                       // 0: in-process server
  std::int32_t threading_model = 0;                   // 0: apartment
  std::string library_name;                           // "OrvexCom11"
  const std::string* server_file = nullptr;
  std::int32_t typelib_in_module = 1;
  std::string module_file_name;                       // "OrvexCom11.dll"
  std::string typelib_description;
  std::uint16_t typelib_major = 3;
  std::uint16_t typelib_minor = 0;
  const GUID* libid = nullptr;
  const ClassEntry* classes = nullptr;
  const GUID* appid = nullptr;
  // Added to every DISPID of the module's interfaces (which number their members from 1): 0 for
  // the frame's own numbering, 0x60030000 for a library whose members start at 0x60030001.
  std::int32_t dispid_base = 0;
  // The business classes the module's sessions can create by name. A class of the table that is
  // missing here cannot be created (its creator fails); its interface is described as empty.
  const rt::ClassRegistry* (*business_classes)() = nullptr;
  // The built-in libraries (object sources held in memory) that end the library list of every
  // session of the module; null for none.
  const std::vector<std::shared_ptr<const rt::MemoryLibrary>>& (*builtin_libraries)() = nullptr;
  // Called once on every session the module makes, before its object is created: the module's
  // subsystems take their part in the session (the DataStore layer's printers, data rules ...).
  void (*prepare_session)(rt::Session&) = nullptr;

  const ClassEntry* begin() const { return classes; }
  const ClassEntry* end() const { return classes + class_count; }
  const ClassEntry* find(const CLSID& clsid) const;
  // The business class description behind a class entry, or null when the module lacks it.
  const rt::ClassDef* business_class_of(const ClassEntry& entry) const;
  // The interface members of a class entry in this module (its shaped interface, else its
  // business class's own); null when the module lacks the class.
  const std::vector<rt::InterfaceMember>* interface_of(const ClassEntry& entry) const;
};

// Changes a module's lock count: flag 1 takes a lock, flag 0 gives one back (never below 0).
void module_lock(std::atomic<std::int32_t>* count, int flag);

}  // namespace platform::comrt
