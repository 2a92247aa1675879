// A small run-time library's shared object for the library list's tests: built as
// "sample.pbd/classes.so", it brings one class, n_cst_sample, created by name once the folder is
// on a session's library list. Not a part of any module.
#include <string>

#include "platform/runtime/library.h"
#include "platform/runtime/session.h"

namespace platform::rt::testing {

class n_cst_sample : public Object {
  QUORIN_DECLARE_CLASS(n_cst_sample)

 public:
  std::string is_state;

  void constructor() override { is_state = "criado"; }
  std::string of_greet(const std::string& as_name) { return "olá, " + as_name + " (" + is_state + ")"; }
};

QUORIN_CLASS(n_cst_sample, Object) {
  c.property("is_state", &n_cst_sample::is_state);
  c.function("of_greet", &n_cst_sample::of_greet, {"as_name"});
}

}  // namespace platform::rt::testing

QUORIN_LIBRARY_CLASSES(platform::rt::testing::n_cst_sample)
