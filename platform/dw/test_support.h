// Test support for the DataWindow engine's tests: a model read from a source text, the system's
// own objects from its library folder, whole files, and a row of the id / name / amount / born /
// at columns several test objects share. Only for tests: included by *_test.cpp files, never by
// the library.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/dw/datastore.h"

namespace platform::dw {

// The project's source folder: QUORIN_SOURCE_DIR when set (CTest sets it), else the current one.
inline std::filesystem::path source_dir() {
  const char* dir = std::getenv("QUORIN_SOURCE_DIR");
  return dir ? std::filesystem::path(dir) : std::filesystem::current_path();
}

// The whole file as bytes; "" when it cannot be read.
inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// The model of a source; the test fails (and gets an empty model) when it does not read.
inline Model model_of(std::string_view source) {
  auto result = parse_model(source);
  EXPECT_TRUE(result) << result.error;
  return result ? *result.model : Model{};
}

// A system object from the system's own library folder.
inline Model system_object(const std::string& name) {
  const std::filesystem::path p = source_dir() / "objects" / "quorin.pbd" / (name + ".srd");
  std::ifstream f(p, std::ios::binary);
  EXPECT_TRUE(f) << p;
  std::stringstream ss;
  ss << f.rdbuf();
  return model_of(ss.str());
}

inline rt::Value text_or_null(const char* s) {
  return s ? rt::Value::string(s) : rt::Value::null(rt::Kind::String);
}

// A new last row with id, name, amount, born and at (null where not given); its row number.
inline long add_row(DataStore& ds, long id, const char* name, const char* amount,
                    std::optional<rt::Date> born, std::optional<rt::DateTime> at) {
  using rt::Value;
  const long r = ds.insert_row(0);
  ds.set_item(r, "id", Value::long_(static_cast<std::int32_t>(id)));
  ds.set_item(r, "name", text_or_null(name));
  ds.set_item(r, "amount", amount ? Value::decimal(*rt::Decimal::parse(amount)) : Value::null(rt::Kind::Decimal));
  ds.set_item(r, "born", born ? Value::date(*born) : Value::null(rt::Kind::Date));
  ds.set_item(r, "at", at ? Value::datetime(*at) : Value::null(rt::Kind::DateTime));
  return r;
}

}  // namespace platform::dw
