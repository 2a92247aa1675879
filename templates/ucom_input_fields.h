// ucom_input_fields: the store of input-field values of a document, kept in a DataStore over
// d_input_field_data01ext. Its functions do nothing yet beyond answering success or nothing; the
// store exists so that callers can be written against it. Not an automation class.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "component/uo_webgen.h"
#include "datawindow/nv_datastore.h"

namespace quorin {

class ucom_input_fields : public uo_webgen {
  QUORIN_DECLARE_CLASS(ucom_input_fields)

 public:
  std::shared_ptr<nv_datastore> i_dsinputvalues;

  void constructor() override;

  std::int32_t uof_add(const std::string& p_sinputinfo);
  std::string uof_get_value(const std::string& p_sinputname);
  std::int32_t uof_set_value(const std::string& p_sinputname, const std::string& p_sinputvalue);
};

}  // namespace quorin
