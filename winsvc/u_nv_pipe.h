// u_nv_pipe: one anonymous pipe, used by u_nv_process to connect a started program's standard
// input, output and error. Reads never block: what the pipe holds right now is moved into the
// object's buffer, and a read answers -100 when nothing is there. Both ends are close-on-exec;
// a started program receives only the end u_nv_process hands to it as a standard handle.
// Not a named pipe and not a general file object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "winsvc/u_nv_winapi_gen.h"

namespace quorin {

class u_nv_pipe : public u_nv_winapi_gen {
 public:
  // The largest piece one read answers and the result of a read with nothing to read.
  static constexpr std::int32_t max_read_bytes = 32765;
  static constexpr std::int32_t nothing_to_read = -100;

  u_nv_pipe() = default;
  ~u_nv_pipe() override;
  u_nv_pipe(const u_nv_pipe&) = delete;
  u_nv_pipe& operator=(const u_nv_pipe&) = delete;

  // Creates the pipe: 1, or -1 with the error kept. Ends of an earlier create are closed first.
  std::int32_t create();
  // Without blocking: up to 32765 bytes of what the pipe holds, as text (UTF-8 as the programs
  // of this system write it; bytes that are no UTF-8 are read as Windows-1252). Answers the
  // bytes taken, -100 when nothing is there (also at the end of the data), -1 on an error.
  std::int32_t read(std::string& as_read);
  // Writes every byte of the text to the write end; the bytes written, or -1 with the error.
  std::int32_t write(const std::string& as_write);
  bool closeread();
  bool closewrite();
  bool closeboth();
  // The ends as handles (descriptor numbers); 0 for an end that is not open.
  std::int32_t gethandleread() const { return il_handleread < 0 ? 0 : il_handleread; }
  std::int32_t gethandlewrite() const { return il_handlewrite < 0 ? 0 : il_handlewrite; }
  std::int32_t getlasterror() const { return static_cast<std::int32_t>(i_nlasterror); }

  // ---- for u_nv_process --------------------------------------------------------------------
  // Moves what the read end holds now (at most `limit` bytes) into the buffer without
  // blocking. False when the read end is closed, at its end or failed (error kept).
  bool drain(std::size_t limit = 1 << 20);
  // Whether the writer side has gone and everything it wrote has been taken.
  bool at_end() const { return ib_eof; }
  // Bytes read from the pipe but not yet handed out by read().
  std::size_t buffered() const { return is_buffer.size(); }
  // Drops this process's copy of one end without touching the error (after the started program
  // received it).
  void release_read_end();
  void release_write_end();
  // write(), draining the read ends of `drains` whenever the pipe is full, so that a program fed
  // through this pipe can go on writing to those while it is fed.
  std::int32_t write_draining(const std::string& bytes, const std::vector<u_nv_pipe*>& drains);

 private:
  bool close_end(int& fd);

  int il_handleread = -1;
  int il_handlewrite = -1;
  std::uint32_t i_nlasterror = 0;
  std::string is_buffer;  // bytes drained from the pipe, not yet read
  bool ib_eof = false;
};

}  // namespace quorin
