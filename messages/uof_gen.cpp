// uof_gen (uof_gen.h).
#include "messages/uof_gen.h"

namespace quorin {

void uof_gen::invoke(std::shared_ptr<nv_array_assoc>, std::shared_ptr<nv_array_assoc>) {}

QUORIN_CLASS(uof_gen, platform::rt::Object) {
  using Fn = void (uof_gen::*)(std::shared_ptr<nv_array_assoc>, std::shared_ptr<nv_array_assoc>);
  c.function("invoke", static_cast<Fn>(&uof_gen::invoke), {"data_in", "data_out"});
}

}  // namespace quorin
