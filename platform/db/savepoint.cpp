// The scoped savepoint of a business step (see savepoint.h).
#include "platform/db/savepoint.h"

#include <utility>

namespace platform::db {

Savepoint::Savepoint(Transaction& trans, std::string name) : trans_(trans), name_(std::move(name)) {
  trans_.savepoint(name_);
  active_ = trans_.sqlcode == 0;
  unit_ = trans_.unit_serial_;
}

Savepoint::~Savepoint() {
  if (!active_) return;
  const long code = trans_.sqlcode;
  const long dbcode = trans_.sqldbcode;
  std::string text = trans_.sqlerrtext;
  const std::int64_t nrows = trans_.sqlnrows;
  rollback();
  trans_.sqlcode = code;
  trans_.sqldbcode = dbcode;
  trans_.sqlerrtext = std::move(text);
  trans_.sqlnrows = nrows;
}

bool Savepoint::same_unit() {
  if (trans_.unit_serial_ == unit_ && trans_.is_connected()) return true;
  active_ = false;
  trans_.fail(0, "O savepoint " + name_ + " terminou com a unidade de trabalho (COMMIT, ROLLBACK "
                 "ou DISCONNECT)");
  return false;
}

void Savepoint::release() {
  if (!active_) {
    trans_.fail(0, "O savepoint " + name_ + " não está ativo");
    return;
  }
  if (!same_unit()) return;
  active_ = false;
  trans_.release_savepoint(name_);
}

void Savepoint::rollback() {
  if (!active_) {
    trans_.fail(0, "O savepoint " + name_ + " não está ativo");
    return;
  }
  if (!same_unit()) return;
  active_ = false;
  trans_.rollback_to_savepoint(name_);
  if (trans_.sqlcode == 0) trans_.release_savepoint(name_);
}

}  // namespace platform::db
