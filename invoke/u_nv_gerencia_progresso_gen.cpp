// u_nv_gerencia_progresso_gen (u_nv_gerencia_progresso_gen.h).
#include "invoke/u_nv_gerencia_progresso_gen.h"

namespace quorin {

void u_nv_gerencia_progresso_gen::uof_progresso(std::int32_t, std::int32_t, const std::string&) {}

QUORIN_CLASS(u_nv_gerencia_progresso_gen, platform::rt::Object) {
  c.function("uof_progresso", &u_nv_gerencia_progresso_gen::uof_progresso, {"p_ntotal", "p_nparcial", "p_smsg"});
}

}  // namespace quorin
