// The input-field store. See ucom_input_fields.h.
#include "templates/ucom_input_fields.h"

namespace quorin {

using T = ucom_input_fields;

QUORIN_CLASS(ucom_input_fields, uo_webgen) {
  c.property("i_dsinputvalues", &T::i_dsinputvalues);
  c.function("uof_add", &T::uof_add, {"p_sinputinfo"});
  c.function("uof_get_value", &T::uof_get_value, {"p_sinputname"});
  c.function("uof_set_value", &T::uof_set_value, {"p_sinputname", "p_sinputvalue"});
}

namespace {
// The document library the object comes from.
constexpr const char* documents_library = "kelvamo_doc.pbd";
}  // namespace

void ucom_input_fields::constructor() {
  uo_webgen::constructor();
  i_dsinputvalues = session().create_as<nv_datastore>("nv_datastore");
  i_dsinputvalues->setdwobject(documents_library, "d_input_field_data01ext");
}

std::int32_t ucom_input_fields::uof_add(const std::string&) { return 1; }
std::string ucom_input_fields::uof_get_value(const std::string&) { return {}; }
std::int32_t ucom_input_fields::uof_set_value(const std::string&, const std::string&) { return 1; }

}  // namespace quorin
