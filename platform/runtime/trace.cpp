// Trace: the session's trace file, its activity switches and the records written into it.
#include "platform/runtime/trace.h"

#include "platform/runtime/session.h"

namespace platform::rt {

namespace {

// A field never breaks the line structure: tabs and line ends become blanks.
void append_field(std::string& line, std::string_view text) {
  line += '\t';
  for (char c : text) line += (c == '\t' || c == '\r' || c == '\n') ? ' ' : c;
}

bool known_activity(int n) {
  switch (n) {
    case 1: case 2: case 4: case 5: case 6: case 8: case 9: case 10: return true;
    default: return false;
  }
}

}  // namespace

Trace::~Trace() {
  if (file_) close();
}

std::int64_t Trace::elapsed() const {
  if (timer_kind_ == 0) return 0;
  return session_.clock().now().microseconds() - opened_us_;
}

bool Trace::write(std::string_view kind, std::initializer_list<std::string_view> fields) {
  if (!file_) return false;
  std::string line = std::to_string(elapsed());
  append_field(line, kind);
  for (std::string_view f : fields) append_field(line, f);
  line += '\n';
  return std::fwrite(line.data(), 1, line.size(), file_) == line.size() && std::fflush(file_) == 0;
}

TraceStatus Trace::open(const std::filesystem::path& file, int timer_kind) {
  if (file_) return TraceStatus::already_open;
  if (timer_kind < 0 || timer_kind > 3) return TraceStatus::bad_argument;
  std::FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) return TraceStatus::cannot_open;
  const DateTime now = session_.clock().now();
  std::string header = "QUORIN-TRACE\t1";
  append_field(header, now.to_string());
  append_field(header, std::to_string(timer_kind));
  append_field(header, session_.application_name());
  header += '\n';
  for (const auto& library : session_.library_list().entries()) {
    header += "LIBRARY";
    append_field(header, library.string());
    header += '\n';
  }
  if (std::fwrite(header.data(), 1, header.size(), f) != header.size() || std::fflush(f) != 0) {
    std::fclose(f);
    return TraceStatus::write_failed;
  }
  file_ = f;
  path_ = file;
  timer_kind_ = timer_kind;
  opened_us_ = now.microseconds();
  enabled_ = bit(TraceActivity::User);
  collecting_ = false;
  last_error_ = nullptr;
  return TraceStatus::ok;
}

TraceStatus Trace::close() {
  if (!file_) return TraceStatus::not_open;
  bool ok = true;
  if (collecting_) ok = write("END");
  ok = write("CLOSE") && ok;
  ok = std::fclose(file_) == 0 && ok;
  file_ = nullptr;
  collecting_ = false;
  enabled_ = 0;
  last_error_ = nullptr;
  return ok ? TraceStatus::ok : TraceStatus::write_failed;
}

TraceStatus Trace::enable(TraceActivity activity, bool on) { return enable(static_cast<int>(activity), on); }

TraceStatus Trace::enable(int activity_number, bool on) {
  if (!file_) return TraceStatus::not_open;
  if (!known_activity(activity_number)) return TraceStatus::bad_argument;
  const unsigned b = bit(static_cast<TraceActivity>(activity_number));
  enabled_ = on ? (enabled_ | b) : (enabled_ & ~b);
  return TraceStatus::ok;
}

TraceStatus Trace::begin(std::string_view identifier) {
  if (!file_) return TraceStatus::not_open;
  if (collecting_) return TraceStatus::block_open;
  if (identifier.empty()) return TraceStatus::bad_argument;
  if (!write("BEGIN", {identifier})) return TraceStatus::write_failed;
  collecting_ = true;
  return TraceStatus::ok;
}

TraceStatus Trace::end() {
  if (!file_) return TraceStatus::not_open;
  if (!collecting_) return TraceStatus::no_block;
  collecting_ = false;
  return write("END") ? TraceStatus::ok : TraceStatus::write_failed;
}

void Trace::user(std::int64_t number, std::string_view text) {
  if (records(TraceActivity::User)) write("USER", {std::to_string(number), text});
}

void Trace::error(std::string_view text) {
  if (records(TraceActivity::Error)) write("ERROR", {text});
}

void Trace::sql(std::string_view statement_and_outcome) {
  if (records(TraceActivity::Esql)) write("SQL", {statement_and_outcome});
}

void Trace::routine_enter(std::string_view class_name, std::string_view routine) {
  if (records(TraceActivity::Routine)) write("ENTER", {std::string(class_name) + "." + std::string(routine)});
}

void Trace::routine_exit(std::string_view class_name, std::string_view routine) {
  if (records(TraceActivity::Routine)) write("EXIT", {std::string(class_name) + "." + std::string(routine)});
}

void Trace::object_created(std::string_view class_name) {
  if (records(TraceActivity::ObjectCreate)) write("CREATE", {class_name});
}

void Trace::object_destroyed(std::string_view class_name) {
  if (records(TraceActivity::ObjectDestroy)) write("DESTROY", {class_name});
}

void Trace::routine_failed(std::string_view class_name, std::string_view routine) {
  if (!records(TraceActivity::Error)) return;
  std::exception_ptr current = std::current_exception();
  if (!current || current == last_error_) return;
  last_error_ = current;
  std::string text = std::string(class_name) + "." + std::string(routine) + ": ";
  try {
    std::rethrow_exception(current);
  } catch (const std::exception& e) {
    text += e.what();
  } catch (...) {
    text += "erro desconhecido";
  }
  write("ERROR", {text});
}

}  // namespace platform::rt
