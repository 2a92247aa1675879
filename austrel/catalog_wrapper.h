// COMAdminCatalogWrapper: the one class of the library Austrel, through which an administration
// page or script manages a COM+ application of the local machine by name: select it, read and
// change its properties, save, remove, export, start and shut it down. A thin layer over
// "COMAdmin.COMAdminCatalog", called late-bound by member name; the catalog's refusals become
// runtime errors with the catalog's text (the member call fails). Not the catalog itself.
#pragma once

#include <cstdint>
#include <string>

#include "platform/automation/com_ptr.h"
#include "platform/automation/interfaces.h"
#include "platform/runtime/classdef.h"
#include "platform/runtime/object.h"

namespace quorin::austrel {

class COMAdminCatalogWrapper : public platform::rt::Object {
  QUORIN_DECLARE_CLASS(COMAdminCatalogWrapper)

 public:
  // Connects to the catalog of the local machine and takes the snapshot of its applications.
  COMAdminCatalogWrapper();

  bool SetApp(std::string& app_name);
  std::string GetAppValue(std::string& value_name);
  void SetAppValue(std::string& value_name, std::string& value);
  void SaveChanges();
  void Remove();
  void ExportApplication(std::string& destination);
  void ExportApplicationEX(std::string& destination, std::int32_t& options);
  void StartApp();
  void StopApp();

 private:
  void need_catalog() const;
  void need_app() const;
  std::int32_t count();
  std::string name_of(platform::automation::IDispatch* app);

  platform::automation::ComPtr<platform::automation::IDispatch> catalog_;
  platform::automation::ComPtr<platform::automation::IDispatch> apps_;
  platform::automation::ComPtr<platform::automation::IDispatch> app_;
  std::string creation_error_;  // why the catalog could not be reached; empty once connected
};

}  // namespace quorin::austrel
