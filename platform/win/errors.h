// The Windows error codes the stand-ins report, their system texts as a Portuguese (pt-BR)
// Windows gives them, and the mapping from the host's errno values. Not a full copy of the
// Windows error table: only the codes the system meets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform::win {

// A Windows error code (what GetLastError answers); 0 is success.
using ErrorCode = std::uint32_t;

inline constexpr ErrorCode error_success = 0;
inline constexpr ErrorCode error_invalid_function = 1;
inline constexpr ErrorCode error_file_not_found = 2;
inline constexpr ErrorCode error_path_not_found = 3;
inline constexpr ErrorCode error_too_many_open_files = 4;
inline constexpr ErrorCode error_access_denied = 5;
inline constexpr ErrorCode error_invalid_handle = 6;
inline constexpr ErrorCode error_not_enough_memory = 8;
inline constexpr ErrorCode error_invalid_data = 13;
inline constexpr ErrorCode error_outofmemory = 14;
inline constexpr ErrorCode error_invalid_drive = 15;
inline constexpr ErrorCode error_current_directory = 16;
inline constexpr ErrorCode error_not_same_device = 17;
inline constexpr ErrorCode error_no_more_files = 18;
inline constexpr ErrorCode error_write_protect = 19;
inline constexpr ErrorCode error_not_ready = 21;
inline constexpr ErrorCode error_gen_failure = 31;
inline constexpr ErrorCode error_sharing_violation = 32;
inline constexpr ErrorCode error_lock_violation = 33;
inline constexpr ErrorCode error_handle_eof = 38;
inline constexpr ErrorCode error_handle_disk_full = 39;
inline constexpr ErrorCode error_not_supported = 50;
inline constexpr ErrorCode error_file_exists = 80;
inline constexpr ErrorCode error_invalid_parameter = 87;
inline constexpr ErrorCode error_broken_pipe = 109;
inline constexpr ErrorCode error_disk_full = 112;
inline constexpr ErrorCode error_insufficient_buffer = 122;
inline constexpr ErrorCode error_invalid_name = 123;
inline constexpr ErrorCode error_dir_not_empty = 145;
inline constexpr ErrorCode error_bad_pathname = 161;
inline constexpr ErrorCode error_busy = 170;
inline constexpr ErrorCode error_already_exists = 183;
inline constexpr ErrorCode error_bad_exe_format = 193;
inline constexpr ErrorCode error_filename_exced_range = 206;
inline constexpr ErrorCode error_wait_timeout = 258;  // WAIT_TIMEOUT
inline constexpr ErrorCode error_directory = 267;
inline constexpr ErrorCode error_not_owner = 288;
inline constexpr ErrorCode error_io_device = 1117;
inline constexpr ErrorCode error_registry_corrupt = 1015;
inline constexpr ErrorCode error_registry_io_failed = 1016;
inline constexpr ErrorCode error_key_deleted = 1018;
inline constexpr ErrorCode error_privilege_not_held = 1314;
inline constexpr ErrorCode error_timeout = 1460;
inline constexpr ErrorCode error_unsupported_type = 1630;

// The system text of `code` as FormatMessage gives it from the system tables of a Portuguese
// (pt-BR) Windows: ends with CR LF. nullopt for a code without a text here (FormatMessage fails
// then; the caller decides what the buffer holds).
std::optional<std::string> system_error_text(ErrorCode code);

// The Windows code that stands for the host error `err` (an errno value). EEXIST is
// error_file_exists (80, creating a file) unless `creating_directory` (183, as CreateDirectory
// answers). An errno without a closer match gives error_gen_failure.
ErrorCode from_errno(int err, bool creating_directory = false);

}  // namespace platform::win
