// The Web DataWindow server's item access and DataStore members: counts and cursor, formats,
// validation rules and code tables, filters and sorts, rows, typed items read and written as
// texts, item and row statuses per buffer, export and import, updates and the state blobs. Each
// forwards to the component's nv_datastore; what is added is only what automation needs: buffer,
// status and save-as names as texts (the engine's own name tables), dates and times as texts,
// the guarded getters' error path, and the export folder that a page's file name must stay in.
// Not the one-trip cycle, retrieval or the object members (ucom_remote_datawindow.cpp).
#include <algorithm>
#include <exception>

#include "base/db_product.h"
#include "base/session_drive.h"
#include "component/nv_retreival_arg.h"
#include "component/ucom_remote_datawindow.h"
#include "platform/db/session_transaction.h"
#include "platform/dw/describe.h"
#include "platform/runtime/error.h"
#include "platform/runtime/strings.h"
#include "platform/win/paths.h"

namespace quorin {

namespace rt = platform::rt;
namespace dw = platform::dw;

namespace {

constexpr const char* initial_date = "1900-01-01";
constexpr const char* initial_datetime = "1900-01-01 00:00:00.000000";

std::int16_t i2(long v) { return static_cast<std::int16_t>(std::clamp<long>(v, -32768, 32767)); }
std::int32_t i4(long v) { return static_cast<std::int32_t>(std::clamp<long>(v, INT32_MIN, INT32_MAX)); }

dw::ColumnRef named(const std::optional<std::string>& s) { return dw::ColumnRef(s.value_or("")); }

// The column number of a name (0 when absent), for the engine's shorthands that take numbers.
int number_of(const dw::DataStore& e, const std::optional<std::string>& s) {
  return s ? e.model().column_number(*s) : 0;
}

template <class T>
std::optional<std::string> text_of(const std::optional<T>& v) {
  return v ? std::optional<std::string>(v->to_string()) : std::nullopt;
}

}  // namespace

// --- the name tables --------------------------------------------------------------------

std::optional<dw::Buffer> ucom_remote_datawindow::buffer_of(const Text& name) {
  return name ? dw::buffer_from_name(*name) : std::nullopt;
}

std::optional<dw::ItemStatus> ucom_remote_datawindow::status_of(const Text& name) {
  return name ? dw::status_from_name(*name) : std::nullopt;
}

std::optional<dw::SaveAsType> ucom_remote_datawindow::saveas_type_of(const Text& name) {
  if (!name) return std::nullopt;
  const auto t = dw::saveas_type_from_name(*name);
  // Excel8 is the engine's, not one of the names the component offers.
  if (t == dw::SaveAsType::Excel8) return std::nullopt;
  return t;
}

ucom_remote_datawindow::Text ucom_remote_datawindow::status_text(std::optional<dw::ItemStatus> status) {
  if (!status) return std::nullopt;
  switch (*status) {
    case dw::ItemStatus::NotModified:
    case dw::ItemStatus::DataModified:
    case dw::ItemStatus::New:
    case dw::ItemStatus::NewModified: return std::string(dw::status_name(*status));
  }
  return std::nullopt;
}

// --- counts, cursor and the object's shorthands -----------------------------------------

std::int32_t ucom_remote_datawindow::getlasterror() { return ids_datastore->getlasterror(); }
std::int32_t ucom_remote_datawindow::deletedcount() { return ids_datastore->deletedcount(); }
std::int32_t ucom_remote_datawindow::filteredcount() { return i4(ids_datastore->engine().filtered_count()); }
std::int32_t ucom_remote_datawindow::getrow() { return i4(ids_datastore->engine().get_row()); }
std::int32_t ucom_remote_datawindow::modifiedcount() { return i4(ids_datastore->engine().modified_count()); }
std::int16_t ucom_remote_datawindow::getcolumn() { return i2(ids_datastore->engine().get_column()); }
std::int16_t ucom_remote_datawindow::groupcalc() { return i2(ids_datastore->mutable_engine().group_calc()); }
std::int16_t ucom_remote_datawindow::reset() { return i2(ids_datastore->reset()); }
std::int16_t ucom_remote_datawindow::resetupdate() { return i2(ids_datastore->mutable_engine().reset_update()); }
std::int16_t ucom_remote_datawindow::filter() { return i2(ids_datastore->filter()); }
std::int16_t ucom_remote_datawindow::sort() { return i2(ids_datastore->mutable_engine().sort()); }

std::string ucom_remote_datawindow::getcolumnname() {
  const auto& e = ids_datastore->engine();
  const dw::Column* col = e.model().column(e.get_column());
  return col ? col->name : std::string();
}

std::string ucom_remote_datawindow::getformat(const Text& as_column) {
  const auto& e = ids_datastore->engine();
  return dw::get_format(e.model(), number_of(e, as_column));
}
std::string ucom_remote_datawindow::getformatbycolnum(std::int16_t ai_column) {
  return dw::get_format(ids_datastore->engine().model(), ai_column);
}
std::string ucom_remote_datawindow::getvalidate(const Text& as_column) {
  const auto& e = ids_datastore->engine();
  return dw::get_validate(e.model(), number_of(e, as_column));
}
std::string ucom_remote_datawindow::getvalidatebycolnum(std::int16_t ai_column) {
  return dw::get_validate(ids_datastore->engine().model(), ai_column);
}
std::string ucom_remote_datawindow::getvalue(const Text& as_column, std::int16_t ai_index) {
  const auto& e = ids_datastore->engine();
  return dw::get_value(e.model(), number_of(e, as_column), ai_index);
}
std::string ucom_remote_datawindow::getvaluebycolnum(std::int16_t ai_column, std::int16_t ai_index) {
  return dw::get_value(ids_datastore->engine().model(), ai_column, ai_index);
}

std::string ucom_remote_datawindow::modify(const Text& as_modifysyntax) {
  return ids_datastore->modify(as_modifysyntax.value_or(""));
}

std::int16_t ucom_remote_datawindow::setformat(const Text& as_column, const Text& as_format) {
  auto& e = ids_datastore->mutable_engine();
  const int r = dw::set_format(e.model(), number_of(e, as_column), as_format.value_or(""));
  if (r == 1) e.model_changed();
  return i2(r);
}
std::int16_t ucom_remote_datawindow::setformatbycolnum(std::int16_t ai_column, const Text& as_format) {
  auto& e = ids_datastore->mutable_engine();
  const int r = dw::set_format(e.model(), ai_column, as_format.value_or(""));
  if (r == 1) e.model_changed();
  return i2(r);
}
std::int16_t ucom_remote_datawindow::setvalidate(const Text& as_column, const Text& as_rule) {
  auto& e = ids_datastore->mutable_engine();
  const int r = dw::set_validate(e.model(), number_of(e, as_column), as_rule.value_or(""));
  if (r == 1) e.model_changed();
  return i2(r);
}
std::int16_t ucom_remote_datawindow::setvalidatebycolnum(std::int16_t ai_column, const Text& as_rule) {
  auto& e = ids_datastore->mutable_engine();
  const int r = dw::set_validate(e.model(), ai_column, as_rule.value_or(""));
  if (r == 1) e.model_changed();
  return i2(r);
}
std::int16_t ucom_remote_datawindow::setvalue(const Text& as_column, std::int16_t ai_index, const Text& as_value) {
  auto& e = ids_datastore->mutable_engine();
  const int r = dw::set_value(e.model(), number_of(e, as_column), ai_index, as_value.value_or(""));
  if (r == 1) e.model_changed();
  return i2(r);
}
std::int16_t ucom_remote_datawindow::setvaluebycolnum(std::int16_t ai_column, std::int16_t ai_index,
                                                      const Text& as_value) {
  auto& e = ids_datastore->mutable_engine();
  const int r = dw::set_value(e.model(), ai_column, ai_index, as_value.value_or(""));
  if (r == 1) e.model_changed();
  return i2(r);
}
std::int16_t ucom_remote_datawindow::clearvalues(const Text& as_column) {
  auto& e = ids_datastore->mutable_engine();
  const int r = dw::clear_values(e.model(), number_of(e, as_column));
  if (r == 1) e.model_changed();
  return i2(r);
}
std::int16_t ucom_remote_datawindow::clearvaluesbycolnum(std::int16_t ai_column) {
  auto& e = ids_datastore->mutable_engine();
  const int r = dw::clear_values(e.model(), ai_column);
  if (r == 1) e.model_changed();
  return i2(r);
}

std::int16_t ucom_remote_datawindow::setcolumn(const Text& as_column) {
  return i2(ids_datastore->mutable_engine().set_column(named(as_column)));
}
std::int16_t ucom_remote_datawindow::setcolumnbycolnum(std::int16_t ai_column) {
  return i2(ids_datastore->mutable_engine().set_column(dw::ColumnRef(static_cast<int>(ai_column))));
}
std::int16_t ucom_remote_datawindow::setfilter(const Text& as_format) {
  return i2(ids_datastore->setfilter(as_format.value_or("")));
}
std::int16_t ucom_remote_datawindow::setsort(const Text& as_format) {
  return i2(ids_datastore->mutable_engine().set_sort(as_format.value_or("")));
}
std::int16_t ucom_remote_datawindow::setsqlselect(const Text& as_statement) {
  auto& e = ids_datastore->mutable_engine();
  const int r = dw::set_sql_select(e.model(), as_statement.value_or(""));
  if (r == 1) e.model_changed();
  return i2(r);
}
std::int16_t ucom_remote_datawindow::setposition(const Text& as_objectname, const Text& as_band,
                                                 bool ab_bringtofront) {
  return i2(ids_datastore->mutable_engine().set_position(as_objectname.value_or(""), as_band.value_or(""),
                                                         ab_bringtofront));
}
std::int16_t ucom_remote_datawindow::setdetailheight(std::int32_t al_startrow, std::int32_t al_endrow,
                                                     std::int32_t al_height) {
  return i2(ids_datastore->mutable_engine().set_detail_height(al_startrow, al_endrow, al_height));
}

// --- rows ---------------------------------------------------------------------------------

std::int32_t ucom_remote_datawindow::insertrow(std::int32_t al_row) { return ids_datastore->insertrow(al_row); }
std::int16_t ucom_remote_datawindow::deleterow(std::int32_t al_row) { return i2(ids_datastore->deleterow(al_row)); }
std::int16_t ucom_remote_datawindow::reselectrow(std::int32_t al_row) {
  return i2(ids_datastore->mutable_engine().reselect_row(al_row));
}
std::int16_t ucom_remote_datawindow::setrow(std::int32_t al_row) {
  return i2(ids_datastore->mutable_engine().set_row(al_row));
}
std::int32_t ucom_remote_datawindow::find(const Text& as_expression, std::int32_t al_start, std::int32_t al_end) {
  return ids_datastore->find(as_expression.value_or(""), al_start, al_end);
}
std::int32_t ucom_remote_datawindow::findgroupchange(std::int32_t al_row, std::int16_t ai_level) {
  return i4(ids_datastore->mutable_engine().find_group_change(al_row, ai_level));
}
std::int16_t ucom_remote_datawindow::rowsdiscard(std::int32_t al_startrow, std::int32_t al_endrow,
                                                 const Text& as_dwbuffer) {
  const auto b = buffer_of(as_dwbuffer);
  if (!b) return -1;
  return i2(ids_datastore->rowsdiscard(al_startrow, al_endrow, *b));
}

// --- typed getters ----------------------------------------------------------------------

namespace {

// The engine's error of a guarded getter: on SAP DB the connection is dropped, the text goes to
// the DataStore's accumulated errors with code -1, and the caller answers the type's initial value.
void record_getter_error(rt::Session& session, nv_datastore& ds, const std::exception& e) {
  if (f_is_sapdb(session)) {
    auto& t = platform::db::sqlca(session);
    if (t.dbhandle() != 0 && t.sqlcode >= 0) t.disconnect();
  }
  ds.adderrormessage(e.what(), -1);
}

}  // namespace

ucom_remote_datawindow::Number ucom_remote_datawindow::getitemnumber(std::int32_t al_row, const Text& as_column) {
  try {
    const auto v = ids_datastore->engine().get_item_number(al_row, named(as_column));
    return v ? Number(v->to_double()) : std::nullopt;
  } catch (const std::exception& e) {
    record_getter_error(session(), *ids_datastore, e);
    return 0.0;
  }
}
ucom_remote_datawindow::Text ucom_remote_datawindow::getitemstring(std::int32_t al_row, const Text& as_column) {
  try {
    return ids_datastore->engine().get_item_string(al_row, named(as_column));
  } catch (const std::exception& e) {
    record_getter_error(session(), *ids_datastore, e);
    return std::string();
  }
}
ucom_remote_datawindow::Text ucom_remote_datawindow::getitemdate(std::int32_t al_row, const Text& as_column) {
  try {
    return text_of(ids_datastore->engine().get_item_date(al_row, named(as_column)));
  } catch (const std::exception& e) {
    record_getter_error(session(), *ids_datastore, e);
    return std::string(initial_date);
  }
}
ucom_remote_datawindow::Text ucom_remote_datawindow::getitemdatetime(std::int32_t al_row, const Text& as_column) {
  try {
    return text_of(ids_datastore->engine().get_item_datetime(al_row, named(as_column)));
  } catch (const std::exception& e) {
    record_getter_error(session(), *ids_datastore, e);
    return std::string(initial_datetime);
  }
}

// The other getters report what the engine reports: its runtime error reaches the page as the
// member's invocation status. An unknown buffer name answers null.
ucom_remote_datawindow::Number ucom_remote_datawindow::getitemnumberbycolnum(std::int32_t al_row,
                                                                             std::int16_t ai_column) {
  const auto v = ids_datastore->engine().get_item_number(al_row, dw::ColumnRef(static_cast<int>(ai_column)));
  return v ? Number(v->to_double()) : std::nullopt;
}
ucom_remote_datawindow::Number ucom_remote_datawindow::getitemnumberex(std::int32_t al_row, const Text& as_column,
                                                                       const Text& as_dwbuffer, bool ab_originalvalue) {
  const auto b = buffer_of(as_dwbuffer);
  if (!b) return std::nullopt;
  const auto v = ids_datastore->engine().get_item_number(al_row, named(as_column), *b, ab_originalvalue);
  return v ? Number(v->to_double()) : std::nullopt;
}
ucom_remote_datawindow::Number ucom_remote_datawindow::getitemnumberbycolnumex(std::int32_t al_row,
                                                                               std::int16_t ai_column,
                                                                               const Text& as_dwbuffer,
                                                                               bool ab_originalvalue) {
  const auto b = buffer_of(as_dwbuffer);
  if (!b) return std::nullopt;
  const auto v =
      ids_datastore->engine().get_item_number(al_row, dw::ColumnRef(static_cast<int>(ai_column)), *b, ab_originalvalue);
  return v ? Number(v->to_double()) : std::nullopt;
}

// One getter family: by name, by number, and both with a buffer and the original-value flag.
#define QUORIN_RDW_GETTERS(NAME, READ)                                                                      \
  ucom_remote_datawindow::Text ucom_remote_datawindow::NAME##bycolnum(std::int32_t al_row,                  \
                                                                      std::int16_t ai_column) {             \
    const auto& e = ids_datastore->engine();                                                                \
    return READ(e, al_row, dw::ColumnRef(static_cast<int>(ai_column)), dw::Buffer::Primary, false);         \
  }                                                                                                         \
  ucom_remote_datawindow::Text ucom_remote_datawindow::NAME##ex(std::int32_t al_row, const Text& as_column, \
                                                                const Text& as_dwbuffer, bool ab_orig) {    \
    const auto b = buffer_of(as_dwbuffer);                                                                  \
    if (!b) return std::nullopt;                                                                            \
    return READ(ids_datastore->engine(), al_row, named(as_column), *b, ab_orig);                            \
  }                                                                                                         \
  ucom_remote_datawindow::Text ucom_remote_datawindow::NAME##bycolnumex(                                    \
      std::int32_t al_row, std::int16_t ai_column, const Text& as_dwbuffer, bool ab_orig) {                 \
    const auto b = buffer_of(as_dwbuffer);                                                                  \
    if (!b) return std::nullopt;                                                                            \
    return READ(ids_datastore->engine(), al_row, dw::ColumnRef(static_cast<int>(ai_column)), *b, ab_orig);  \
  }

namespace {

using Text = std::optional<std::string>;
Text read_string(const dw::DataStore& e, long row, dw::ColumnRef c, dw::Buffer b, bool o) {
  return e.get_item_string(row, c, b, o);
}
Text read_date(const dw::DataStore& e, long row, dw::ColumnRef c, dw::Buffer b, bool o) {
  return text_of(e.get_item_date(row, c, b, o));
}
Text read_time(const dw::DataStore& e, long row, dw::ColumnRef c, dw::Buffer b, bool o) {
  return text_of(e.get_item_time(row, c, b, o));
}
Text read_datetime(const dw::DataStore& e, long row, dw::ColumnRef c, dw::Buffer b, bool o) {
  return text_of(e.get_item_datetime(row, c, b, o));
}
Text read_formatted(const dw::DataStore& e, long row, dw::ColumnRef c, dw::Buffer b, bool o) {
  return e.get_item_formatted_string(row, c, b, o);
}
Text read_unformatted(const dw::DataStore& e, long row, dw::ColumnRef c, dw::Buffer b, bool o) {
  return e.get_item_unformatted_string(row, c, b, o);
}

}  // namespace

QUORIN_RDW_GETTERS(getitemstring, read_string)
QUORIN_RDW_GETTERS(getitemdate, read_date)
QUORIN_RDW_GETTERS(getitemtime, read_time)
QUORIN_RDW_GETTERS(getitemdatetime, read_datetime)
QUORIN_RDW_GETTERS(getitemformattedstring, read_formatted)
QUORIN_RDW_GETTERS(getitemunformattedstring, read_unformatted)
#undef QUORIN_RDW_GETTERS

ucom_remote_datawindow::Text ucom_remote_datawindow::getitemtime(std::int32_t al_row, const Text& as_column) {
  return read_time(ids_datastore->engine(), al_row, named(as_column), dw::Buffer::Primary, false);
}
ucom_remote_datawindow::Text ucom_remote_datawindow::getitemformattedstring(std::int32_t al_row,
                                                                            const Text& as_column) {
  return read_formatted(ids_datastore->engine(), al_row, named(as_column), dw::Buffer::Primary, false);
}
ucom_remote_datawindow::Text ucom_remote_datawindow::getitemunformattedstring(std::int32_t al_row,
                                                                              const Text& as_column) {
  return read_unformatted(ids_datastore->engine(), al_row, named(as_column), dw::Buffer::Primary, false);
}

// --- typed setters ----------------------------------------------------------------------

namespace {

// A page's text as a value of that kind: null for a null text, nullopt for a text that does not
// read (the setter then answers -1 and changes nothing, rather than storing the initial date).
std::optional<rt::Value> date_value(const Text& t) {
  if (!t) return rt::Value::null(rt::Kind::Date);
  const auto d = rt::Date::parse(rt::trim(*t));
  return d ? std::optional<rt::Value>(rt::Value::date(*d)) : std::nullopt;
}
std::optional<rt::Value> time_value(const Text& t) {
  if (!t) return rt::Value::null(rt::Kind::Time);
  const auto d = rt::Time::parse(rt::trim(*t));
  return d ? std::optional<rt::Value>(rt::Value::time(*d)) : std::nullopt;
}
std::optional<rt::Value> datetime_value(const Text& t) {
  if (!t) return rt::Value::null(rt::Kind::DateTime);
  const auto d = of_convertstringtodatetime(*t);
  return d ? std::optional<rt::Value>(rt::Value::datetime(*d)) : std::nullopt;
}

}  // namespace

std::int16_t ucom_remote_datawindow::setitemnumber(std::int32_t al_row, const Text& as_column, const Number& ad_value) {
  return i2(ids_datastore->setitem(al_row, named(as_column),
                                   ad_value ? rt::Value::double_(*ad_value) : rt::Value::null(rt::Kind::Double)));
}
std::int16_t ucom_remote_datawindow::setitemnumberbycolnum(std::int32_t al_row, std::int16_t ai_column,
                                                           const Number& ad_value) {
  return i2(ids_datastore->setitem(al_row, dw::ColumnRef(static_cast<int>(ai_column)),
                                   ad_value ? rt::Value::double_(*ad_value) : rt::Value::null(rt::Kind::Double)));
}
std::int16_t ucom_remote_datawindow::setitemstring(std::int32_t al_row, const Text& as_column, const Text& as_value) {
  return i2(ids_datastore->setitem(al_row, named(as_column),
                                   as_value ? rt::Value::string(*as_value) : rt::Value::null(rt::Kind::String)));
}
std::int16_t ucom_remote_datawindow::setitemstringbycolnum(std::int32_t al_row, std::int16_t ai_column,
                                                           const Text& as_value) {
  return i2(ids_datastore->setitem(al_row, dw::ColumnRef(static_cast<int>(ai_column)),
                                   as_value ? rt::Value::string(*as_value) : rt::Value::null(rt::Kind::String)));
}
std::int16_t ucom_remote_datawindow::setitemdate(std::int32_t al_row, const Text& as_column, const Text& as_value) {
  const auto v = date_value(as_value);
  return v ? i2(ids_datastore->setitem(al_row, named(as_column), *v)) : std::int16_t{-1};
}
std::int16_t ucom_remote_datawindow::setitemdatebycolnum(std::int32_t al_row, std::int16_t ai_column,
                                                         const Text& as_value) {
  const auto v = date_value(as_value);
  return v ? i2(ids_datastore->setitem(al_row, dw::ColumnRef(static_cast<int>(ai_column)), *v)) : std::int16_t{-1};
}
std::int16_t ucom_remote_datawindow::setitemtime(std::int32_t al_row, const Text& as_column, const Text& as_value) {
  const auto v = time_value(as_value);
  return v ? i2(ids_datastore->setitem(al_row, named(as_column), *v)) : std::int16_t{-1};
}
std::int16_t ucom_remote_datawindow::setitemtimebycolnum(std::int32_t al_row, std::int16_t ai_column,
                                                         const Text& as_value) {
  const auto v = time_value(as_value);
  return v ? i2(ids_datastore->setitem(al_row, dw::ColumnRef(static_cast<int>(ai_column)), *v)) : std::int16_t{-1};
}
std::int16_t ucom_remote_datawindow::setitemdatetime(std::int32_t al_row, const Text& as_column, const Text& as_value) {
  const auto v = datetime_value(as_value);
  return v ? i2(ids_datastore->setitem(al_row, named(as_column), *v)) : std::int16_t{-1};
}
std::int16_t ucom_remote_datawindow::setitemdatetimebycolnum(std::int32_t al_row, std::int16_t ai_column,
                                                             const Text& as_value) {
  const auto v = datetime_value(as_value);
  return v ? i2(ids_datastore->setitem(al_row, dw::ColumnRef(static_cast<int>(ai_column)), *v)) : std::int16_t{-1};
}

// --- statuses -----------------------------------------------------------------------------

ucom_remote_datawindow::Text ucom_remote_datawindow::getitemstatus(std::int32_t al_row, const Text& as_column,
                                                                   const Text& as_dwbuffer) {
  const auto b = buffer_of(as_dwbuffer);
  if (!b) return std::nullopt;
  return status_text(ids_datastore->engine().get_item_status(al_row, named(as_column), *b));
}
ucom_remote_datawindow::Text ucom_remote_datawindow::getitemstatusbycolnum(std::int32_t al_row, std::int16_t ai_column,
                                                                           const Text& as_dwbuffer) {
  const auto b = buffer_of(as_dwbuffer);
  if (!b) return std::nullopt;
  return status_text(
      ids_datastore->engine().get_item_status(al_row, dw::ColumnRef(static_cast<int>(ai_column)), *b));
}
std::int16_t ucom_remote_datawindow::setitemstatus(std::int32_t al_row, const Text& as_column, const Text& as_dwbuffer,
                                                   const Text& as_status) {
  const auto b = buffer_of(as_dwbuffer);
  const auto st = status_of(as_status);
  if (!b || !st) return -1;
  return i2(ids_datastore->mutable_engine().set_item_status(al_row, named(as_column), *b, *st));
}
std::int16_t ucom_remote_datawindow::setitemstatusbycolnum(std::int32_t al_row, std::int16_t ai_column,
                                                           const Text& as_dwbuffer, const Text& as_status) {
  const auto b = buffer_of(as_dwbuffer);
  const auto st = status_of(as_status);
  if (!b || !st) return -1;
  return i2(ids_datastore->mutable_engine().set_item_status(al_row, dw::ColumnRef(static_cast<int>(ai_column)), *b,
                                                            *st));
}

// --- export and import --------------------------------------------------------------------

std::int16_t ucom_remote_datawindow::saveas(const Text& as_filename, const Text& as_saveastype, bool ab_colheading) {
  const auto type = saveas_type_of(as_saveastype);
  if (!type || !as_filename) return -1;
  // The page names a file of the export folder: a name or a relative path below it, or a path
  // that already starts with the folder. Anything that would leave it is refused.
  static constexpr std::string_view folder = "\\quorin\\temp\\";
  std::string name = *as_filename;
  std::replace(name.begin(), name.end(), '/', '\\');
  for (std::string_view prefix : {std::string_view("c:\\quorin\\temp\\"), folder}) {
    if (rt::ascii_lower(name.substr(0, prefix.size())) == prefix) {
      name = name.substr(prefix.size());
      break;
    }
  }
  const auto& drive = session_drive(session());
  const auto base = drive.map_path(folder);
  const auto joined = platform::win::confined_join(base, name);
  if (!joined) {
    ids_datastore->adderrormessage("O arquivo '" + *as_filename + "' está fora da pasta de exportação.", -1);
    return -1;
  }
  return i2(ids_datastore->saveas(std::string(folder) + name, *type, ab_colheading));
}

std::int32_t ucom_remote_datawindow::importstring(const Text& as_string) {
  if (as_string && as_string->size() > max_page_input) return i4(dw::import_answer::invalid_argument);
  return i4(ids_datastore->mutable_engine().import_string(dw::SaveAsType::Text, as_string.value_or("")));
}

std::int32_t ucom_remote_datawindow::importstringex(const Text& as_saveastype, const Text& as_string,
                                                    std::int32_t al_startrow, std::int32_t al_endrow,
                                                    std::int32_t al_startcolumn, std::int32_t al_endcolumn,
                                                    std::int32_t al_dwstartcolumn) {
  const auto type = saveas_type_of(as_saveastype);
  if (!type) return -1;
  if (as_string && as_string->size() > max_page_input) return i4(dw::import_answer::invalid_argument);
  return i4(ids_datastore->mutable_engine().import_string(*type, as_string.value_or(""), al_startrow, al_endrow,
                                                          al_startcolumn, al_endcolumn, al_dwstartcolumn));
}

// --- updates ------------------------------------------------------------------------------

std::int16_t ucom_remote_datawindow::updateex(bool ab_accept, bool ab_resetflag) {
  ib_didupdate = true;
  const std::int32_t r = ids_datastore->update(ab_accept, ab_resetflag);
  if (r != 1) {
    ib_updatefailed = true;
    platform::db::sqlca(session()).rollback();
  }
  return i2(r);
}

void ucom_remote_datawindow::addquery(const Text& squery) { ids_datastore->uof_add_query(squery.value_or("")); }

// --- state blobs --------------------------------------------------------------------------

rt::Blob ucom_remote_datawindow::getchanges() {
  rt::Blob blob;
  if (ids_datastore->mutable_engine().get_changes(blob) < 0) blob.clear();
  return blob;
}

rt::Blob ucom_remote_datawindow::getfullstate() {
  rt::Blob blob;
  if (ids_datastore->mutable_engine().get_full_state(blob) < 0) blob.clear();
  return blob;
}

std::int32_t ucom_remote_datawindow::setchanges(const std::optional<rt::Blob>& as_dwchanges) {
  if (!as_dwchanges || as_dwchanges->size() > max_page_input) return -1;
  // The engine reads the blob whole and checks its object's columns before anything changes.
  return ids_datastore->mutable_engine().set_changes(*as_dwchanges);
}

std::int32_t ucom_remote_datawindow::setfullstate(const std::optional<rt::Blob>& as_dwfullstate) {
  if (!as_dwfullstate || as_dwfullstate->size() > max_page_input) return -1;
  // A blob from the page may only refill the object the component has: into a store without
  // one the engine would take the blob's own object, SELECT and update table included.
  if (ids_datastore->engine().model().column_count() == 0) {
    ids_datastore->adderrormessage("O estado enviado não pode criar o objeto da DataWindow.", -1);
    return -1;
  }
  return ids_datastore->mutable_engine().set_full_state(*as_dwfullstate);
}

}  // namespace quorin
