// Retrieval arguments as pages pass them: one text whose values are separated by the two
// characters "\n" and list elements by "\t", converted to the types the DataWindow object
// declares (Describe("datawindow.table.arguments")), and the retrieval with up to 16 of them.
// Also the lenient text-to-date-time conversion of the date-time item setters. Not the server
// component that calls them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/dw/retrieve.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/value.h"

namespace quorin {

class nv_datastore;

// One retrieval argument: the text passed and the declared type name.
class nv_retreival_arg {
 public:
  static constexpr int type_number = 1, type_string = 2, type_date = 3, type_datetime = 4, type_time = 5,
                       type_invalid = 6;

  std::string is_passedvalue;
  std::string is_argtype = "string";

  // The type code of is_argtype; `is_list` set for the list types.
  int of_get_arg_type(bool& is_list) const;
  // is_passedvalue as its type: a list when it holds "\t" or the type is a list type. 1 or -1.
  int of_parse_value(platform::dw::RetrieveArg& value) const;
  int of_parse_array_value(int type, platform::dw::RetrieveArg& value) const;
  // One text as the type; "null!" (any case) gives NULL. 1, or -1 for the invalid type.
  static int of_convert_value(const std::string& text, int type, platform::rt::Value& value);
};

// The argument text against an argument description (one "name<TAB>type" line per argument).
// 1 when every value converted, else -1. A value with no declared argument for it raises a
// RuntimeError.
int of_parseargs(const std::string& args, std::vector<platform::dw::RetrieveArg>& values,
                 const std::string& description);

// The retrieval of retrieveex: 0 for an empty text (nothing retrieved), -1 when the text does
// not parse or holds more than 16 values, otherwise the Retrieve's result, at most 32767.
std::int32_t retrieve_with_args(nv_datastore& ds, const std::optional<std::string>& argstring);

// The first split into a valid date and a valid time that does not cut a number in two; a text
// that is only a date gives that date at midnight; nullopt when no valid date is found.
std::optional<platform::rt::DateTime> of_convertstringtodatetime(const std::string& text);

}  // namespace quorin
