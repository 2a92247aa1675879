// Trace: the execution trace of one runtime session. The session opens a trace file, chooses the
// kinds of activity it records, and between a begin and an end of a trace block the runtime
// writes one line per event: routine entry and exit (functions called and events raised by
// name), object creation and destruction, SQL statements (from the session's transaction),
// errors and records of the program's own. It is not a log of business data: argument values, host-variable values and
// passwords are never written, only names, statement texts as the transaction layer masks them
// and the texts the program itself records.
//
// File format (UTF-8 text, one record per line, fields separated by a tab; tabs, carriage
// returns and line feeds inside a field are written as blanks):
//
//   QUORIN-TRACE <tab> 1 <tab> <opened: yyyy-mm-dd hh:mm:ss.ffffff> <tab> <timer kind> <tab> <application>
//   LIBRARY <tab> <path>                          one per library on the session's list at open
//   <t> <tab> BEGIN <tab> <identifier>            a trace block starts
//   <t> <tab> ENTER <tab> <class>.<routine>       routine activity
//   <t> <tab> EXIT <tab> <class>.<routine>
//   <t> <tab> CREATE <tab> <class>                object creation activity
//   <t> <tab> DESTROY <tab> <class>               object destruction activity
//   <t> <tab> SQL <tab> <statement and outcome>   embedded SQL activity
//   <t> <tab> ERROR <tab> <text>                  error activity
//   <t> <tab> USER <tab> <number> <tab> <text>    user records
//   <t> <tab> END                                 the block ends
//   <t> <tab> CLOSE                               the file is complete
//
// <t> is the time since the open in microseconds, read from the session clock (so a test clock
// gives exact files); with timer kind 0 it is always 0. Records are written only inside a block;
// each line is flushed as it is written, so a crash loses no earlier record.
#pragma once

#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

namespace platform::rt {

class Session;

// The kinds of activity, by the runtime's activity numbers. Line and GarbageCollect are accepted
// but produce no records (compiled code has no lines to count and nothing is garbage collected).
// User is the program's own records: on at every open, so they need no switching on.
enum class TraceActivity : int {
  Routine = 1,
  Line = 2,
  Esql = 4,
  ObjectCreate = 5,
  ObjectDestroy = 6,
  Error = 8,
  User = 9,
  GarbageCollect = 10,
};

// The outcome of a trace operation.
enum class TraceStatus : int {
  ok = 1,
  already_open = -1,   // open while a file is open
  not_open = -2,       // an operation that needs an open file
  cannot_open = -3,    // the file could not be created (missing folder, no rights)
  bad_argument = -4,   // an unknown activity or timer kind, an empty identifier
  block_open = -5,     // begin inside a block
  no_block = -6,       // end outside a block
  write_failed = -7,   // the file refused a line
};

class Trace {
 public:
  explicit Trace(const Session& session) : session_(session) {}
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;
  ~Trace();

  // Creates (or replaces) the file and writes its header. Timer kinds 0 to 3: 0 writes no times,
  // the others the session clock's time since the open. Every activity but User starts off.
  TraceStatus open(const std::filesystem::path& file, int timer_kind);
  // Ends a block still open, writes the closing record and closes the file.
  TraceStatus close();
  bool is_open() const { return file_ != nullptr; }
  const std::filesystem::path& file() const { return path_; }

  // Switches one kind of activity on or off; needs an open file.
  TraceStatus enable(TraceActivity activity, bool on = true);
  TraceStatus enable(int activity_number, bool on = true);
  bool is_enabled(TraceActivity activity) const { return is_open() && (enabled_ & bit(activity)) != 0; }

  TraceStatus begin(std::string_view identifier);
  TraceStatus end();
  bool is_collecting() const { return collecting_; }
  // Whether an event of this kind would be written now (an open block with the activity on).
  bool records(TraceActivity activity) const { return collecting_ && (enabled_ & bit(activity)) != 0; }

  // The records. Each is dropped silently unless records() holds for its kind.
  void user(std::int64_t number, std::string_view text);
  void error(std::string_view text);
  void sql(std::string_view statement_and_outcome);
  void routine_enter(std::string_view class_name, std::string_view routine);
  void routine_exit(std::string_view class_name, std::string_view routine);
  void object_created(std::string_view class_name);
  void object_destroyed(std::string_view class_name);

  // An error that leaves a routine is recorded once, where it was raised, not again by every
  // routine it passes on its way out.
  void routine_failed(std::string_view class_name, std::string_view routine);

 private:
  static unsigned bit(TraceActivity a) { return 1u << static_cast<unsigned>(a); }
  bool write(std::string_view kind, std::initializer_list<std::string_view> fields = {});
  std::int64_t elapsed() const;

  const Session& session_;
  std::FILE* file_ = nullptr;
  std::filesystem::path path_;
  int timer_kind_ = 0;
  std::int64_t opened_us_ = 0;
  unsigned enabled_ = 0;
  bool collecting_ = false;
  std::exception_ptr last_error_;  // the error last recorded, so it is recorded once
};

}  // namespace platform::rt
