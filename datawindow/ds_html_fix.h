// The text repairs nv_datastore::generate runs over the engine's DataWindow.Data.HTML, one
// function per fix, so each can be tested on a text of its own: sizes and overflow, decimal
// commas in the row data and in computed-field functions, button classes, the submit button,
// groove and inset borders, and style rules scoped to one container. Every search compares with
// exact case. Not the generation itself (platform/dw/html_gen.cpp) nor the component's wrapping.
#pragma once

#include <string>

#include "platform/dw/datastore.h"
#include "platform/runtime/datetime.h"

namespace quorin::html_fix {

// Fix 1: "width:100%;" gets "overflow:visible;", the 0.248in height becomes 0.15in and
// "OVERFLOW:hidden;" goes.
void dw_pb11(std::string& html);

// Fix 2: in each row line of the script ("OBJ.rows[k] = new HTDW_RowClass( ...") the value of
// every number column that reads with a decimal comma on a server whose decimal separator is
// `separator` is written with a point. Values that are whole, null or already plain are left.
// Ends with compute().
void comma_problem(std::string& html, const platform::dw::DataStore& ds, char separator);

// The value's text as the server writes it: without decimals when whole, else the plain number
// with `separator` as the decimal separator.
std::string number_text(const platform::rt::Decimal& v, char separator);

// In each computed-field function ("_compute(exprCtx)" up to the next CR LF "}") a comma between
// two digits becomes a point unless the digits after it are followed by a quote (a string).
void compute(std::string& html);

// Fix 3: the class of each button input becomes "bt" padded with blanks to the same length.
void remove_button_class(std::string& html);

// Fix 4: the first cb_submit button becomes a submit input with the given tab index.
void set_submit_button(std::string& html, long tabindex);

// Fix 5: groove borders become solid and inset ones keep their style, both with fixed colours.
void groove_border(std::string& html);

// Fix 6: the HTML enclosed in <div id='ID'> and every class rule of its first style block
// prefixed with "div#ID ", so that it applies only inside that container.
void css_bug(std::string& html, const std::string& id);
// The container id of fix 6 for a time of day: "c" + hhmmssff (ff hundredths).
std::string container_id(const platform::rt::Time& t);

// The first seven characters become "<div " and the eight that end one before the text's end
// "</div>" (a span turned into a div). Texts too short for it are left.
void span_to_div(std::string& html);

}  // namespace quorin::html_fix
