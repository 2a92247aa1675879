// u_nv_gerencia_progresso_gen: the progress-reporting base that long-running business code is
// written against. It reports nothing; u_nv_async_progress (the worker's progress file) derives
// from it, so the same code runs with or without somewhere to report to. Not a writer itself.
#pragma once

#include <cstdint>
#include <string>

#include "platform/runtime/classdef.h"
#include "platform/runtime/object.h"

namespace quorin {

class u_nv_gerencia_progresso_gen : public platform::rt::Object {
  QUORIN_DECLARE_CLASS(u_nv_gerencia_progresso_gen)

 public:
  // `p_nparcial` of `p_ntotal` steps are done; `p_smsg` says what is being done. Does nothing.
  virtual void uof_progresso(std::int32_t p_ntotal, std::int32_t p_nparcial, const std::string& p_smsg);
};

}  // namespace quorin
