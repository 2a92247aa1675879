// Display formats and edit masks of the DataWindow engine: the text of a value under a format
// ("#,##0.00", "dd/mm/yyyy hh:mm", "@@@-@@@", sections "pos;neg;zero;null"), as String(x, fmt),
// GetItemFormattedString and GetText show it, and the reading of an edited text back through an
// edit mask (SetText). Not for the plain runtime conversions (those are Value::to_string and the
// parse functions of the runtime).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/runtime/value.h"

namespace platform::dw {

// What the server's regional settings give: the number separators and the pictures of the
// named formats [ShortDate], [LongDate] and [Time].
struct Regional {
  char decimal = '.';
  char thousands = ',';
  std::string short_date = "yyyy-mm-dd";
  std::string long_date = "dddd, mmmm d, yyyy";
  std::string time = "hh:mm:ss";
};

// The value under the display format; an empty format or "[General]" gives the plain text. A
// null value gives the null section of the format when it has one, otherwise "".
std::string format_value(const rt::Value& v, std::string_view format,
                         const Regional& regional = {});

std::string format_number(const rt::Decimal& d, std::string_view format,
                          const Regional& regional = {});
std::string format_date(const rt::Date& d, std::string_view format, const Regional& regional = {});
std::string format_time(const rt::Time& t, std::string_view format, const Regional& regional = {});
std::string format_datetime(const rt::DateTime& dt, std::string_view format,
                            const Regional& regional = {});
std::string format_string(std::string_view s, std::string_view format);

// A text typed under an edit mask, as a value of the column's kind; nullopt when the text does
// not fit the mask or the kind. An empty mask reads the plain forms (numbers with a point,
// "yyyy-mm-dd", "hh:mm:ss", ...). An empty or blank text gives null (an edit emptied).
std::optional<rt::Value> parse_text(std::string_view text, rt::Kind kind, std::string_view mask,
                                    const Regional& regional = {});

}  // namespace platform::dw
