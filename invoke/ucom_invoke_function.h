// ucom_invoke_function: the invocation component. A page names a function's class (a descendant
// of uof_gen) and the run-time libraries that hold it, fills the incoming bag (add, or the
// request's form or query string), and runs the function in this component's session (invoke,
// invoke_ex) or hands the request to the worker program, which runs it in the background and
// reports through a progress file (invoke_async). The results come back through `get` or as the
// outgoing bag's XML. Not the worker itself (invoke/worker) nor the progress file's writer
// (u_nv_async_progress.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "component/uo_webgen.h"
#include "messages/nv_array_assoc.h"
#include "messages/uof_gen.h"

namespace quorin {

class ucom_invoke_function : public uo_webgen {
  QUORIN_DECLARE_CLASS(ucom_invoke_function)

 public:
  void constructor() override;

  std::string invoke(const std::string& as_obj, const std::string& as_lib);
  void add(const Text& as_key, const Text& as_value);
  void import_form_vars();
  void import_get_vars();
  Text get(const Text& as_id);
  std::string invoke_async(const std::string& as_obj, const std::string& as_lib);
  void change_database_trans(const std::string& as_ini);
  std::string invoke_ex(const std::string& as_obj, const std::string& as_lib);
  void uof_set_sanitize_params(bool p_bsanitize_params);

  // The session-wide switch; nothing reads it.
  bool get_s_isassync() const;
  bool set_s_isassync(bool value);

  // ---- C++ only ----------------------------------------------------------------------------
  // The exchange list invoke_async writes, as a message list, without writing it: the session's
  // settings file when it is not the main one, the incoming bag's entries, then the fixed items.
  // RuntimeError when an entry's key is reserved or a value fails the request filter.
  std::shared_ptr<ucom_msg> exchange_list(const std::string& as_obj, const std::string& as_lib);
  const std::shared_ptr<nv_array_assoc>& incoming() const { return data_in; }
  const std::shared_ptr<nv_array_assoc>& outgoing() const { return data_out; }

 private:
  // Adds the libraries, makes the function's object and runs it; RuntimeError on any failure.
  void run(const std::string& as_obj, const std::string& as_lib);
  void import_collection(const char* name);

  std::shared_ptr<nv_array_assoc> data_in;
  std::shared_ptr<nv_array_assoc> data_out;
};

// Adds the libraries (f_add_to_library_list; nothing for an empty list), creates the class
// `as_obj`, which must descend from uof_gen, and runs its invoke. RuntimeError with the text for
// the page on any failure. The worker runs functions the same way.
void run_invokable(platform::rt::Session& session, const std::string& as_obj, const std::string& as_lib,
                   const std::shared_ptr<nv_array_assoc>& data_in, const std::shared_ptr<nv_array_assoc>& data_out);

}  // namespace quorin
