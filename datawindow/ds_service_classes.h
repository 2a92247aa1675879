// The service classes of one nv_datastore: business objects created by class name through the
// session (the module's classes, then those a library folder brings) that take part in the
// DataStore's work. Their events are raised by name, each inside its own guard; a class without
// the event simply gives no answer, and the answers of all classes combine into the DataStore's.
// Not the DataStore's own events (nv_datastore) nor the SQL rewriting.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "datawindow/datastore_hooks.h"
#include "platform/runtime/object.h"
#include "platform/runtime/value.h"

namespace quorin {

class ds_service_classes : public datastore_services {
 public:
  explicit ds_service_classes(std::vector<platform::rt::ObjectRef> objects) : objects_(std::move(objects)) {}

  // Creates the objects named in a ";"-separated list (pieces trimmed, empty ones skipped). 1 when
  // every name was created, `objects` then holding them in order; -1 otherwise, each name that
  // could not be created followed by ";" in `notfound`, and `objects` left empty.
  static long create(platform::rt::Session& session, const std::string& names, std::string& notfound,
                     std::vector<platform::rt::ObjectRef>& objects);

  // The valid service objects, in the order of their names.
  std::vector<platform::rt::ObjectRef> valid() const;
  // Their class names joined by "; ".
  std::string names() const;

  long retrievestart(nv_datastore& ds) override;
  long sqlpreview(nv_datastore& ds, platform::dw::SqlPreview& preview) override;
  void retrieveend(nv_datastore& ds, long rowcount) override;
  long updatestart(nv_datastore& ds) override;
  // One class's gravar_start for one row: negative gives -1, a non-numeric answer 1, default 1.
  long gravar_start(nv_datastore& ds, long row, std::size_t class_index);
  void updateend(nv_datastore& ds, long inserted, long updated, long deleted) override;
  void dberror(nv_datastore& ds, const platform::dw::DbErrorInfo& error) override;
  // The audit event: (ds, row, buffer, sqltype, evt_processo, evt_registro, pac_del_origem), the
  // last three by reference; the first answer above 0 asks for the event-log row.
  bool audit(nv_datastore& ds, long row, platform::dw::Buffer buffer, platform::dw::SqlType sqltype,
             stc_audit& record) override;
  long novo_start(nv_datastore& ds) override;
  long htmlcontextapplied(nv_datastore& ds, const std::string& action) override;
  void novo_end(nv_datastore& ds, long row) override;
  long excluir_start(nv_datastore& ds) override;
  long excluir_end(nv_datastore& ds, long row) override;

  // The HTML generation: generate_start of every class; the first non-null `generate` answer as
  // text (nullopt when none answers: the DataStore makes its own HTML); generate_end of every
  // class, each of which may change the text. Exceptions are ignored.
  void generate_start(nv_datastore& ds);
  std::optional<std::string> generate(nv_datastore& ds);
  void generate_end(nv_datastore& ds, std::string& html);

 private:
  // The answer of one class's event by name (null when it has no such event or function). An
  // exception becomes the DataStore's error text and `on_exception` the answer.
  platform::rt::Value raise(nv_datastore& ds, platform::rt::Object& object, std::string_view event,
                            std::span<platform::rt::Argument> args, std::optional<long> on_exception);

  std::vector<platform::rt::ObjectRef> objects_;
};

}  // namespace quorin
