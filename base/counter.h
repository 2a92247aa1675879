// f_contador: the next number of a named counter (a label of up to three characters and a
// series) from the table `cnt`, drawn as side work of the session's transaction so that the
// caller's unfinished work is neither committed nor rolled back by it. Not the numbering rules of
// the records that use it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/runtime/session.h"

namespace quorin {

// The next number of counter `p_label` (upper-cased; more than 3 characters is refused before
// any SQL) in series `p_serie` (null is 0). The first number of a counter is 1, also when its row
// holds 0 or Null. A number handed out is never handed out again, also when the caller's unit of
// work later rolls back (numbers can be skipped). Throws platform::rt::RuntimeError "A coluna
// CNT_TIPO só suporta 3 caracteres!" for a longer label and "Erro na chamada do f_contador.
// (loops)" after 1000 failed attempts (no connection, no table, a row that cannot be updated).
std::int32_t f_contador(platform::rt::Session& session, const std::string& p_label,
                        std::optional<std::int32_t> p_serie);

}  // namespace quorin
