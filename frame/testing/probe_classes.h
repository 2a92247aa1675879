// Probe business classes for the frame's tests: members of every automation kind, an overload,
// an untyped result, an override, a read-only variable, a function that fails, and the standard
// events recorded where a test can read them.
#pragma once

#include <string>

#include "platform/comrt/module.h"
#include "platform/runtime/classdef.h"
#include "platform/runtime/session.h"

namespace quorin::probe {

namespace rt = platform::rt;

class probe_child;

class probe_base : public rt::Object {
  QUORIN_DECLARE_CLASS(probe_base)

 public:
  std::string i_smensagem;
  bool i_busarodbc = false;

  std::string of_echo(const std::string& as_text) { return as_text; }
  std::string debugend() { return "base"; }
  // Keeps an object in the session's state (a page may hand back one the session made).
  void of_store(const std::shared_ptr<probe_child>& ao_child);
};

class probe_component;

// A plain runtime object that a member hands back.
class probe_child : public rt::Object {
  QUORIN_DECLARE_CLASS(probe_child)

 public:
  std::string is_name;
  std::string of_name() { return is_name; }
  // Reads the session's state, now and in its destructor event (see child_farewell).
  std::string of_global();
  void destructor() override;
  // Keeps a component's business object, then calls it after its COM object may be gone.
  void of_keep(const std::shared_ptr<probe_component>& ao_component) { kept_ = ao_component; }
  std::string of_kept_global();

 private:
  std::shared_ptr<probe_component> kept_;
};

// What the last probe_child's destructor event read of its session: "name: global value", or
// "name: no session".
std::string child_farewell();

class probe_component : public probe_base {
  QUORIN_DECLARE_CLASS(probe_component)

 public:
  std::int32_t il_counter = 0;
  const std::string is_version = "1.0";

  void constructor() override;
  void destructor() override;
  void activate() override { events_ += "activate;"; }
  void deactivate() override { events_ += "deactivate;"; }

  std::string debugend() { return "component"; }
  std::string of_upper(const std::string& as_text);
  std::int32_t of_append(std::string& as_io, const std::string& as_more);
  std::int32_t of_add(std::int32_t al_a, double ad_b) { return al_a + static_cast<std::int32_t>(ad_b); }
  std::int32_t of_over(std::int32_t al_n) { return al_n; }
  std::int32_t of_over(const std::string& as_s) { return static_cast<std::int32_t>(as_s.size()); }
  rt::Value of_any() { return rt::Value::long_(1); }
  void of_fail(std::string& as_io);
  bool of_not(bool ab_value) { return !ab_value; }
  rt::Blob of_reverse(const rt::Blob& ablb_data);
  std::int32_t of_split(const std::string& as_text, rt::StringArray& as_parts);
  rt::Date of_date(const std::string& as_text);
  rt::DateTime of_datetime(const std::string& as_text);
  std::shared_ptr<probe_child> of_child(const std::string& as_name);
  std::string of_child_name(const std::shared_ptr<probe_child>& ao_child);
  // Session-wide state: what one object sets another must not see.
  void of_set_global(const std::string& as_value);
  std::string of_get_global();
  std::string of_events() { return events_; }
  std::int16_t of_integer(std::int16_t ai_value) { return static_cast<std::int16_t>(ai_value + 1); }

 private:
  std::string events_;
};

// How many probe components this process has destroyed.
int destroyed_count();

// The registry of the probe classes, as a module lists its business classes.
const rt::ClassRegistry* probe_classes();

// A module descriptor for creating probe objects in process, without a module file: its classes
// are probe_component and probe_missing (a class with no business class behind it).
const platform::comrt::ModuleDescriptor& probe_descriptor();

}  // namespace quorin::probe
