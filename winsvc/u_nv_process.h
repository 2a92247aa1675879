// u_nv_process: starts outside programs (optionally with pipes on their standard input, output
// and error), waits for them with a time limit, finds processes by executable name and ends
// them. Programs are started directly from an argument vector split by the Windows command-line
// rules, never through a shell, and receive no descriptor but their three standard ones.
// Every program this object starts is reaped: by a wait that sees it end, or, when the object
// goes before its program, by a watcher that reaps it when it ends. Not a job-control or
// service manager; window, desktop and logon functions have no meaning on a server and fail.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "winsvc/u_nv_pipe.h"
#include "winsvc/u_nv_winapi_gen.h"

namespace quorin {

class u_nv_process : public u_nv_winapi_gen {
 public:
  static constexpr std::int32_t normal_priority_class = 32;
  static constexpr std::int32_t idle_priority_class = 64;
  static constexpr std::int32_t high_priority_class = 128;
  static constexpr std::int32_t realtime_priority_class = 256;
  static constexpr std::int32_t below_normal_priority_class = 16384;
  static constexpr std::int32_t above_normal_priority_class = 32768;
  static constexpr const char* se_debug_name = "SeDebugPrivilege";
  static constexpr std::int32_t se_privilege_enabled = 2;
  static constexpr std::int32_t token_adjust_privileges = 32;
  static constexpr std::int32_t token_query = 8;
  static constexpr std::int32_t logon_with_profile = 1;
  static constexpr std::int32_t process_query_information = 1024;
  static constexpr std::int32_t process_vm_read = 16;
  static constexpr std::int32_t process_terminate = 1;
  static constexpr std::int32_t th32cs_snapprocess = 2;
  static constexpr std::int32_t max_path = 260;
  static constexpr std::int32_t invalid_handle_value = -1;

  u_nv_process() = default;
  ~u_nv_process() override;
  u_nv_process(const u_nv_process&) = delete;
  u_nv_process& operator=(const u_nv_process&) = delete;

  // The pipes of the last start with standard handles; null otherwise.
  std::unique_ptr<u_nv_pipe> stdin;
  std::unique_ptr<u_nv_pipe> stdout;
  std::unique_ptr<u_nv_pipe> stderr;

  // Starts `as_applicationname` + " " + `as_commandline` (the name quoted when it holds a
  // blank): 1 started, -1 failed with the error kept. The window flag has no meaning here.
  std::int32_t createprocess(const std::string& as_applicationname,
                             const std::string& as_commandline, bool ab_showwindow);
  std::int32_t createprocess(const std::string& as_applicationname,
                             const std::string& as_commandline, bool ab_showwindow,
                             const std::string& as_priority);
  std::int32_t createprocess(const std::string& as_applicationname,
                             const std::string& as_commandline, bool ab_showwindow,
                             const std::string& as_priority, bool ab_use_standard);

  // Waits for the started program to end (0: without limit), reading its output and error
  // pipes meanwhile so that it can never stall on a full pipe: 1 ended, 0 time limit reached,
  // -1 failed (nothing started).
  std::int32_t waitterminate(std::uint32_t al_milliseconds);
  std::int32_t waitterminate(std::uint32_t al_milliseconds, std::uint32_t al_yieldeachmiliseconds);
  // Programs here have no input-idle state: -1 (error_not_supported).
  std::int32_t waitforinputidle(std::uint32_t al_milliseconds);
  std::int32_t waitforinputidle(std::uint32_t al_milliseconds,
                                std::uint32_t al_yieldeachmiliseconds);

  // The id of the last started program, or of this process when none was started.
  std::int32_t getpid() const;
  // Ids of the processes whose executable is named `as_process` (letter case ignored; a name
  // ending in ".exe" also finds the program without that ending): the count, -1 for an empty
  // name or when the process list cannot be read.
  std::int32_t getpid(const std::string& as_process, std::vector<std::int32_t>& al_pid);
  // Ends every process of that name that belongs to this process's user (never another user's,
  // never this process itself): the count found, -1 at the first failure, 0 when none.
  std::int32_t terminateprocessbyname(const std::string& exename);
  // Ends one process: 1, or -1 with the error kept. A process that does not exist or belongs to
  // another user cannot be opened and counts as done (1).
  std::int16_t terminateprocess(std::int32_t al_pid);
  // The pseudo-handle of the current process.
  std::int32_t getcurrentprocess() const { return -1; }
  std::string getcurrentprocessfilepath();

  // The started program's output, error and input pipes (-1 when there is no such pipe; the
  // pipe's error is then kept here too).
  std::int32_t read(std::string& as_read);
  std::int32_t readerror(std::string& as_read);
  std::int32_t write(const std::string& as_write);

  // The system text of the last error; the empty text for a code without one.
  std::string getlasterrorstring() const;
  std::uint32_t getlasterror() const { return i_nlasterror; }

  // No privileges to adjust here: false.
  bool adjust_privileges();
  // Starting under another logon is not offered: -1 (error_not_supported).
  std::int32_t createprocesswithlogon(const std::string& as_user, const std::string& as_senha,
                                      const std::string& as_applicationname);
  // There is no desktop to open a document on: does nothing (error_not_supported kept).
  void open_file(const std::string& file_path);
  // There are no windows: 0 and false.
  std::int32_t findwindow(const std::string& applicationtitle);
  bool settopmost(const std::string& applicationtitle);
  // Whether the process with the id `ipid` (the last started program) still runs.
  bool processativo();

  // ---- C++ only --------------------------------------------------------------------------
  // Start programs in a session and process group of their own (setsid), detached from this
  // process's terminal and from signals sent to its group: for programs that outlive the call.
  bool ib_new_session = false;
  // The exit status of the started program once a wait saw it end (-1 before, or when it was
  // ended by a signal: 128 + the signal number then).
  std::int32_t exit_code() const { return i_exitcode; }
  // The argument vector a command line gives by the Windows rules (CommandLineToArgvW).
  static std::vector<std::string> split_command_line(const std::string& command_line);

 private:
  // Reaps the program when it has ended; true when it has (or nothing runs).
  bool reap(bool block);
  void forget_child();
  void drain_pipes();

  // The start-up and process records of the last start (handles are descriptors: `process` is
  // the pidfd of the program, `thread` unused).
  str_startupinfo istr_startupinfo;
  str_process_information istr_process_information;
  std::uint32_t i_nlasterror = 0;
  std::int32_t ipid = 0;
  pid_t i_child = 0;      // the started program, 0 when none
  int i_pidfd = -1;       // a descriptor that becomes readable when it ends
  bool ib_reaped = false;
  std::int32_t i_exitcode = -1;
};

}  // namespace quorin
