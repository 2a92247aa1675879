// The value encoders of the JSON encoder: one per column, chosen by the column's type, each
// writing one DataStore item as a JSON value. nv_json_string writes text as a JSON string,
// nv_json_number a number, nv_json_datetime a date-time string "yyyy-mm-ddThh:mm:ss.ffffff"; a
// null item is null. Whatever the item holds, what they write is valid JSON. Not the shapes of
// the whole output (nv_json.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/dw/datastore.h"
#include "platform/runtime/classdef.h"
#include "platform/runtime/object.h"
#include "platform/runtime/value.h"

namespace quorin {

class nv_json_datatype : public platform::rt::Object {
  QUORIN_DECLARE_CLASS(nv_json_datatype)

 public:
  // The base class: the item's plain text, unescaped; null for a null item. The encoders below
  // give the item's JSON text instead. Throws RuntimeError for a row or column that is not there.
  virtual std::optional<std::string> tostring(const platform::dw::DataStore& ds, std::int32_t al_row,
                                              std::int32_t al_col) const;
  // Appends the JSON text of an item's value (the encoders' path for whole DataStores). The base
  // class writes the value's text as a JSON string.
  virtual void append(std::string& out, const platform::rt::Value& item) const;
};

class nv_json_string : public nv_json_datatype {
  QUORIN_DECLARE_CLASS(nv_json_string)

 public:
  std::optional<std::string> tostring(const platform::dw::DataStore& ds, std::int32_t al_row,
                                      std::int32_t al_col) const override;
  void append(std::string& out, const platform::rt::Value& item) const override;
  // The text as a JSON string between double quotes; the four letters null for null.
  std::string escape(const std::optional<std::string>& ls_value) const;
};

class nv_json_number : public nv_json_datatype {
  QUORIN_DECLARE_CLASS(nv_json_number)

 public:
  std::optional<std::string> tostring(const platform::dw::DataStore& ds, std::int32_t al_row,
                                      std::int32_t al_col) const override;
  void append(std::string& out, const platform::rt::Value& item) const override;
  // The number with a point as decimal separator whatever the regional settings; null for null
  // and for a value JSON cannot hold (not finite).
  std::string escape(const std::optional<double>& ad_value) const;
};

class nv_json_datetime : public nv_json_datatype {
  QUORIN_DECLARE_CLASS(nv_json_datetime)

 public:
  std::optional<std::string> tostring(const platform::dw::DataStore& ds, std::int32_t al_row,
                                      std::int32_t al_col) const override;
  void append(std::string& out, const platform::rt::Value& item) const override;
};

}  // namespace quorin
