// The COM+ catalog of this runtime: the automation class "COMAdmin.COMAdminCatalog" over the
// applications the registry store holds for registered modules (an application is one AppID: its
// name, its classes and its properties), their export to an installation file of ours and its
// install, and the start / shutdown state that creation honours. Not a general catalog: only the
// "Applications" collection exists, and only the local machine can be administered.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/automation/interfaces.h"
#include "platform/comrt/module.h"
#include "platform/win/registry.h"

namespace platform::comrt {

inline constexpr std::string_view catalog_progid = "COMAdmin.COMAdminCatalog";
extern const CLSID CLSID_COMAdminCatalog;

// Creating a class of an application that was shut down (the runtime's own status, in the COM+
// catalog facility).
inline constexpr HRESULT CO_E_APPDISABLED = automation::hresult_of(0x80110802u);
// The catalog refused a change or an export; the reason is the automation error's text.
inline constexpr HRESULT COMADMIN_E_REFUSED = automation::hresult_of(0x80110401u);

// Export options.
inline constexpr std::int32_t export_users = 1;
inline constexpr std::int32_t export_application_proxy = 2;
inline constexpr std::int32_t export_overwrite = 4;
inline constexpr std::int32_t export_in_10_format = 16;

// A new catalog object, not yet connected.
HRESULT create_catalog(automation::IDispatch** out);

// The registry store's file of this process.
std::filesystem::path process_registry_file();

// Whether user `uid` may change the store in `store_file`: the file's permissions are the
// authorization, so only its owner, and only while the owner may write it, administers. An empty
// text when allowed, else why not.
std::string administration_refusal(const std::filesystem::path& store_file, uid_t uid);

// The state of application `appid` ("{...}"): "registrada" (never started or shut down),
// "ativa" (started) or "desligada" (shut down); empty when the store has no such application.
std::string application_state(win::Registry& registry, const std::string& appid);

// CO_E_APPDISABLED when the class `clsid` belongs to an application that is shut down, else S_OK.
HRESULT check_application_enabled(win::Registry& registry, const CLSID& clsid);

// Reads an installation file written by ExportApplication and writes its keys into the store,
// all or nothing. S_OK, or a failure with the reason in *error (a file that is not ours, of
// another version, altered after export, or keys outside the class registration).
HRESULT install_application(const std::filesystem::path& file, win::Registry& registry, std::string* error);

}  // namespace platform::comrt
