// nv_array_assoc: the parameter bag. An ordered set of entries, each a text value under a key
// matched without regard to letter case, plus typed messages without a key; it carries the data
// into and out of the business functions invoked by name (uof_gen.h). Its XML text has the
// message list's form (root msg, one it per entry with id, tp and tx), so a message list reads a
// bag back. Values added by key are cleaned of SQL fragments when `bsanitpams` is on, and every
// value handed out passes the request filter first (f_tratar_requisicao). The bag holds as many
// entries as memory allows. The request filter reads the session's settings, so a bag hands out
// values only inside a session (made by session().create or session().make). Not an automation
// class: pages reach it through the invocation component.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/dw/datastore.h"
#include "platform/runtime/classdef.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/library.h"
#include "platform/runtime/object.h"
#include "users/u_nv_security_validator.h"

namespace quorin {

class nv_array_assoc : public platform::rt::Object {
  QUORIN_DECLARE_CLASS(nv_array_assoc)

 public:
  using Text = std::optional<std::string>;

  nv_array_assoc();
  ~nv_array_assoc() override;

  bool bsanitpams = false;  // clean values added by key of the validator's SQL fragments
  u_nv_security_validator uo_security;

  // Typed adds: the value as text ("true"/"false", the decimal number, "yyyy-mm-dd",
  // "hh:mm:ss.ffffff", "yyyy-mm-dd hh:mm:ss.ffffff"; a double in the runtime's text, with a
  // point), then the keyed add. A null value is stored as null. By name each is also an `add`.
  void addboolean(const Text& as_key, std::optional<bool> ab_value);
  void addlong(const Text& as_key, std::optional<std::int32_t> al_value);
  void adddouble(const Text& as_key, std::optional<double> ad_value);
  void adddate(const Text& as_key, std::optional<platform::rt::Date> adt_value);
  void addtime(const Text& as_key, std::optional<platform::rt::Time>& ahr_value);  // not changed
  void adddatetime(const Text& as_key, std::optional<platform::rt::DateTime> adthr_value);

  // The keyed add: the first entry whose key matches (letter case ignored, nothing trimmed)
  // takes the value, keeping its key's first spelling, its place and its type; without one an
  // entry is appended. With `bsanitpams` the value is cleaned first.
  void add(const Text& as_key, const Text& as_value);

  // The value of the first entry whose key matches, after the request filter: null when none
  // matches (never an error); RuntimeError "Requisição recusada!" when the filter refuses it.
  Text get(const Text& as_key);
  // The value at a position (1 .. count), after the request filter; null outside that range.
  Text get(std::int32_t al_index);
  // The key at a position, without any check; null outside 1 .. count.
  Text key(std::int32_t al_index) const;

  // get, then the runtime's text conversion; null for a missing key (or a null value). A text
  // that does not convert raises RuntimeError naming the key.
  std::optional<std::int32_t> getlong(const Text& as_key);
  std::optional<double> getdouble(const Text& as_key);
  std::optional<platform::rt::Date> getdate(const Text& as_key);
  std::optional<platform::rt::Time> gettime(const Text& as_key);
  std::optional<platform::rt::DateTime> getdatetime(const Text& as_key);
  // True when the value, lower-cased, is "true"; false for any other value; null when missing.
  std::optional<bool> getboolean(const Text& as_key);

  // Adds Key(i) / Item(i) for i from 1 to Count of an automation collection (the ASP request's
  // Form or QueryString) through the keyed add, in order; the number of items read. A collection
  // that refuses the calls fails with the automation call's runtime error.
  std::int32_t import_vb_collection(const platform::rt::ObjectRef& vb_collection);

  std::int32_t count() const;
  void reset();

  // Unkeyed entries: always appended, with the empty key, never cleaned.
  void add_by_tipo(const Text& as_value, std::optional<std::int32_t> as_tipo);
  void add_confirmacao(const Text& as_value) { add_by_tipo(as_value, 0); }
  void add_info(const Text& as_value) { add_by_tipo(as_value, 1); }
  void add_erro(const Text& as_value) { add_by_tipo(as_value, 2); }
  void add_atencao(const Text& as_value) { add_by_tipo(as_value, 3); }
  void add_sucesso(const Text& as_value) { add_by_tipo(as_value, 5); }

  // The XML declaration (ISO-8859-1) and the entries in the message list's form.
  std::string to_xml();
  // Writes the entries as XML to a file (a Windows path, mapped through the session's drive).
  // 1, or -1 when the file could not be written (the store says why on the debug output).
  std::int32_t save_xml(const std::string& as_file);

  // The position of the first entry whose key matches; 0 when none (a null key matches nothing,
  // the empty key the first unkeyed entry).
  std::int32_t index(const Text& as_key) const;
  // The type of the entry at a position; null for keyed entries and outside 1 .. count.
  std::optional<std::int32_t> tipo(std::int32_t al_index) const;

 private:
  platform::dw::DataStore& store();
  Text stored_value(std::int32_t position) const;
  Text checked(Text value);
  std::int32_t append_entry(const Text& key, std::optional<std::int32_t> type);

  std::unique_ptr<platform::dw::DataStore> ids_context_;
  std::unordered_map<std::string, std::int32_t> positions_;  // lower-cased key -> first entry
};

}  // namespace quorin
