// ucom_file_system: the component through which pages manage files on the web server: delete a
// file, create a folder, store the bytes of an upload. Each member answers "" on success and a
// Portuguese text ending with the Windows message otherwise; nothing throws and no message is
// added. A path from a page is used only inside the folders the component may write
// (writable_folders), through the drive map's confining join. Not a general file API (u_nv_file).
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "component/uo_webgen.h"
#include "platform/runtime/value.h"
#include "platform/win/errors.h"
#include "platform/win/paths.h"
#include "platform/win/result.h"

namespace quorin {

class ucom_file_system : public uo_webgen {
  QUORIN_DECLARE_CLASS(ucom_file_system)

 public:
  // The folders pages may change, as Windows paths under the drive root: the system's temporary
  // folders and the web applications' folder. Settings files (".ini") are never touched.
  static constexpr std::array<std::string_view, 3> writable_folders = {
      "\\quorin\\temp\\", "\\quorin\\temp_tiss\\", "\\inetpub\\wwwroot\\"};

  // Deletes the file.
  std::string remove(const std::string& as_path);
  // Creates the folder (one level) unless it exists.
  std::string create_directory(const std::string& as_path);
  // Stores `ab_data` as the file's whole content. The bytes go to a new file beside it, which
  // then replaces the file in one step: a failure leaves the file as it was (or absent), never
  // partly written. The file itself is held locked while the bytes are written (and let go just
  // before the replacement), so a file another u_nv_file user holds open is not replaced.
  std::string save_to_disk(const std::string& as_path, const platform::rt::Blob& ab_data);

  // `as_path` as the Windows path inside one of writable_folders ("/" read as "\", a leading
  // "C:" dropped); error_access_denied outside them or for a settings file, error_invalid_name
  // for a name that would leave its folder (a ".." component, ":" ...).
  static platform::win::Result<std::string> writable_path(const platform::win::DriveMap& drive,
                                                          const std::string& as_path);

 private:
  // Names the temporary files of save_to_disk apart within this object.
  std::uint32_t temp_serial_ = 0;
};

}  // namespace quorin
