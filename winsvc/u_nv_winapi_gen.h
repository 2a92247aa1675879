// u_nv_winapi_gen: the base of the Win32 wrapper classes (files, processes, pipes, mutexes, the
// network client ...), with the records that mirror the Windows structures they pass around and
// the few platform calls every descendant shares. Handles are host descriptors. The wrappers
// never throw and never show anything: each descendant keeps the Windows error code of its last
// failing call and answers false, -1 or null. Not a window or message API: there are no windows
// on the server, so the window calls answer their failure value.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win/errors.h"

namespace quorin {

// ---- records mirroring Windows structures (field order and widths as in Windows) -------------

// FILETIME: 100-nanosecond intervals since 1601-01-01 UTC, low and high halves.
struct stc_filetime {
  std::int32_t lowdatetime = 0;
  std::int32_t highdatetime = 0;
};

// SYSTEMTIME.
struct stc_systemtime {
  std::int16_t year = 0;
  std::int16_t month = 0;
  std::int16_t dayofweek = 0;  // 0 = Sunday
  std::int16_t day = 0;
  std::int16_t hour = 0;
  std::int16_t minute = 0;
  std::int16_t second = 0;
  std::int16_t milliseconds = 0;
};

// SECURITY_ATTRIBUTES.
struct stc_security_attributes {
  std::int32_t length = 12;
  std::int32_t security_descriptor = 0;
  std::int32_t inherit_handle = 0;
};

// The version strings of an executable file.
struct stc_file_version_info {
  std::string companyname;
  std::string filedescription;
  std::string fileversion;
  std::string internalname;
  std::string legalcopyright;
  std::string originalfilename;
  std::string productname;
  std::string productversion;
};

// FILE_NOTIFY_INFORMATION; the name is kept as text instead of a trailing array.
struct stc_file_notify_information {
  std::int32_t nextentryoffset = 0;
  std::int32_t action = 0;
  std::int32_t filenamelength = 0;  // bytes of UTF-16
  std::string filename;
};

// STARTUPINFOA.
struct str_startupinfo {
  std::int32_t cb = 68;
  std::int32_t reserved = 0;
  std::int32_t desktop = 0;
  std::int32_t title = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t xsize = 0;
  std::int32_t ysize = 0;
  std::int32_t xcountchars = 0;
  std::int32_t ycountchars = 0;
  std::int32_t fillattribute = 0;
  std::int32_t flags = 0;
  std::int16_t showwindow = 0;
  std::int16_t reserved2 = 0;
  std::int32_t lpreserved2 = 0;
  std::int32_t stdinput = 0;
  std::int32_t stdoutput = 0;
  std::int32_t stderror = 0;
};

// PROCESS_INFORMATION.
struct str_process_information {
  std::int32_t process = 0;
  std::int32_t thread = 0;
  std::int32_t processid = 0;
  std::int32_t threadid = 0;
};

// LUID, LUID_AND_ATTRIBUTES and TOKEN_PRIVILEGES with one privilege.
struct luid {
  std::uint32_t lowpart = 0;
  std::int32_t highpart = 0;
};
struct luid_and_attributes {
  luid pluid;
  std::int32_t attributes = 0;
};
struct token_privileges {
  std::int32_t privilegecount = 1;
  luid_and_attributes privileges;
};

// The application object's forms of FILETIME and SYSTEMTIME (its milliseconds are 32 bits wide).
struct filetime {
  std::uint32_t dwlowdatetime = 0;
  std::uint32_t dwhighdatetime = 0;
};
struct systemtime {
  std::int16_t wyear = 0;
  std::int16_t wmonth = 0;
  std::int16_t wdayofweek = 0;
  std::int16_t wday = 0;
  std::int16_t whour = 0;
  std::int16_t wminute = 0;
  std::int16_t wsecond = 0;
  std::uint32_t wmilliseconds = 0;
};

static_assert(sizeof(stc_filetime) == 8 && sizeof(stc_systemtime) == 16);
static_assert(sizeof(stc_security_attributes) == 12 && sizeof(str_process_information) == 16);
static_assert(sizeof(str_startupinfo) == 68 && sizeof(luid) == 8);
static_assert(sizeof(luid_and_attributes) == 12 && sizeof(token_privileges) == 16);

// ---- the base class ---------------------------------------------------------------------------

class u_nv_winapi_gen {
 public:
  u_nv_winapi_gen() = default;
  u_nv_winapi_gen(const u_nv_winapi_gen&) = default;
  u_nv_winapi_gen& operator=(const u_nv_winapi_gen&) = default;
  virtual ~u_nv_winapi_gen() = default;

  // The system's message text for the Windows error code `erro` (Portuguese, ending with CR LF).
  // A code without a text gives what FormatMessage leaves in the prepared buffer: 255 blanks.
  std::string formatmessagestring(std::int32_t erro) const;

 protected:
  static constexpr std::int32_t hwnd_broadcast = 65535;
  static constexpr std::int32_t wm_wininichange = 26;
  static constexpr std::int32_t infinite = -1;

  // The Windows code of a host errno value.
  static platform::win::ErrorCode error_of_errno(int err, bool creating_directory = false) {
    return platform::win::from_errno(err, creating_directory);
  }

  // CloseHandle of a descriptor: true on success.
  static bool closehandle(std::int32_t handle);
  // DuplicateHandle within this process: a new descriptor for the same open file, inheritable
  // by started programs or not. Nonzero on success; 0 with `error` set otherwise.
  static std::int32_t duplicatehandle(std::int32_t source, std::int32_t& target, bool inheritable,
                                      platform::win::ErrorCode& error);
  // WaitForSingleObject on a descriptor that becomes readable when signalled (a pidfd, a pipe,
  // an event descriptor): 0 signalled, 258 time-out, -1 failure. `infinite` waits without limit.
  static std::int32_t waitforsingleobject(std::int32_t handle, std::int32_t milliseconds);
  // FileTimeToSystemTime: false for a time beyond the year 30827 (as Windows).
  static bool filetimetosystemtime(const stc_filetime& ft, stc_systemtime& st);
  // SendMessage to a window: there are no windows here, so nothing is sent and the answer is 0.
  static std::int32_t sendmessage(std::int32_t hwnd, std::uint32_t msg, std::int32_t wparam,
                                  const std::string& lparam);
};

}  // namespace quorin
