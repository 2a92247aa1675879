// u_nv_mutex: a named mutex shared by every process on the machine that uses the same name, with
// the waiting counter "fila" and the owner flag "ativado" kept in the registry under
// "\mutex\" + name. The mutex is a lock file under the drive root ("\quorin\mutex\"), locked with
// flock: the lock goes with its owner, so an owner that dies holding it leaves it to the next
// waiter, who learns that from the file's "held" mark and gets 128 (abandoned). Names are
// letter-case sensitive, as Windows object names are, and never leave the mutex folder. Not a
// lock between threads sharing one object, and not recursive across objects of one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/win/paths.h"
#include "winsvc/u_nv_registro.h"
#include "winsvc/u_nv_winapi_gen.h"

namespace quorin {

class u_nv_mutex : public u_nv_winapi_gen {
 public:
  static constexpr std::int32_t wait_success = 0;
  static constexpr std::int32_t wait_abandoned = 128;
  static constexpr std::int32_t wait_timeout = 258;

  // The mutexes and registry of the drive that QUORIN_DRIVE names.
  u_nv_mutex();
  explicit u_nv_mutex(const platform::win::DriveMap& drive);
  // Closing without release leaves the mutex to the next waiter as abandoned, as Windows does
  // once the owning thread ends.
  ~u_nv_mutex() override;
  u_nv_mutex(const u_nv_mutex&) = delete;
  u_nv_mutex& operator=(const u_nv_mutex&) = delete;

  // Opens the mutex of that name, creating it when needed. A failure shows as -1 from wait.
  void create(const std::string& as_name);
  // Waits for ownership (below 0: without limit), counting itself in "fila" meanwhile: 0 owned,
  // 128 owned after an owner that ended without releasing, 258 time-out, -1 failed. The limit
  // bounds the whole call: when another process holds the registry store, the bookkeeping is
  // skipped (a debug line says so) rather than waited for.
  std::int32_t wait(std::int32_t milliseconds);
  // Gives up ownership and closes the mutex: nonzero when it was released, 0 when this object
  // did not own it. A further wait needs create first.
  std::int32_t release();

  // ---- C++ only --------------------------------------------------------------------------
  // The lock file that stands for a mutex name (inside the mutex folder whatever the name).
  std::string lock_file_of(const std::string& as_name) const;
  std::uint32_t getlasterror() const { return i_nlasterror; }

 private:
  std::int32_t lock(std::int32_t milliseconds);
  // One informational write to the store, waiting at most `busy_ms` for it: false (and a debug
  // line naming `what`) when it could not be made.
  bool bookkeep(const char* what, int busy_ms, const std::function<std::int32_t()>& step);
  bool bookkeep_queue(std::int32_t delta, int busy_ms);

  platform::win::DriveMap i_drive;
  u_nv_registro i_registro;
  int i_nhandle = -1;  // the open lock file
  std::string i_sname;
  bool ib_owner = false;
  std::uint32_t i_nlasterror = 0;
};

}  // namespace quorin
