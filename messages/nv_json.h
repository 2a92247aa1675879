// nv_json: DataStore rows to JSON text in three shapes (a row array, a column array and a
// key/value object), and the entry of the decoder. It keeps no state. What it writes is always
// valid JSON: names and keys quoted and escaped, control characters as \u00xx, numbers with a
// point whatever the regional settings, values JSON cannot hold as null. Not the escaping and
// parsing themselves (json_text.h) nor the views (nv_json_obj.h).
#pragma once

#include <memory>
#include <string>

#include "messages/nv_json_datatype.h"
#include "messages/nv_json_obj.h"
#include "platform/dw/datastore.h"
#include "platform/runtime/classdef.h"
#include "platform/runtime/object.h"

namespace quorin {

class nv_json : public platform::rt::Object {
  QUORIN_DECLARE_CLASS(nv_json)

 public:
  // {"cols":["a","b"],"rows":[[1,"x"],[2,"y"]]}: every row of the primary buffer in order.
  std::string encoderowarray(const platform::dw::DataStore& ds) const;
  // {"rowCount":2,"data":{"a":[1,2],"b":["x","y"]}}.
  std::string encodecolumnarray(const platform::dw::DataStore& ds) const;
  // {"x":1,"y":2}: one member per row, the key from `as_keycolumn`, the value from
  // `as_valuecolumn`, each through the encoder of its own column's type. A key that is not a
  // JSON string (a number, a null) is written as a string of its text ("1"; "" for null), since
  // JSON member names are strings. Duplicate keys are written as they come. Throws RuntimeError
  // when either column is not a column of the DataStore.
  std::string encodekeyvaluecolumns(const platform::dw::DataStore& ds, const std::string& as_keycolumn,
                                    const std::string& as_valuecolumn) const;
  // The encoder for a column type as Describe gives it ("char(40)", "long", "decimal(2)"): by its
  // first four characters, CHAR a string, DATE a date-time, DECI NUMB LONG FLOA REAL NUME a
  // number, anything else a string.
  static std::shared_ptr<nv_json_datatype> getjsondatatype(const std::string& as_coltype);
  // A new view whose root is the top-level object or array of the text; RuntimeError when the
  // text is no JSON object or array.
  std::shared_ptr<nv_json_obj> decode(const std::string& as_json) const;
};

}  // namespace quorin
