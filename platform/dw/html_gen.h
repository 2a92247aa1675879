// The Web DataWindow: the HTML form of a DataStore's rows with its JavaScript
// (DataWindow.Data.HTML) and SetHTMLAction, which applies what the browser posts back (an action
// and the page's context). The client script the markup calls (HTDW_DataWindow, HTDW_RowClass,
// addEventListenerFunc) is a static file of the web folder (web/htdw.js), not generated here.
// Not here: the page that hosts the form (tools/comhost serve) and the DataStore layer's repairs
// of the markup.
//
// The markup, in order: a <STYLE> block (one rule a line), one <SCRIPT ... SRC="/htdw.js">
// include, the form OBJ_submitForm (hidden fields: one per self-link argument, OBJ_action,
// OBJ_context), a table (header texts, one line per row of the page, footer and summary
// fields; editable cells are INPUT or SELECT elements with ids OBJ_<row>_<column>, which the
// client script reads through one listener on the table), the buttons, then a script block that creates OBJ, gives each row of the page as
//   OBJ.rows[k] = new HTDW_RowClass( "status",row,v1,...,vN);
// (k = row - 1, values in column order: texts quoted and escaped, numbers plain with ".", dates
// as new Date(...), null) and each computed field of the detail band as
// OBJ_name_compute(exprCtx) ending with CR LF "}".
//
// The context (OBJ_context) is a JSON text of ours, version 1:
//   {"v":1,"object":OBJ,"id":identity,"retrieved":N,"first":F,"current":C,
//    "rows":[{"o":k,"e":{column:text|null,...}},...],"deleted":[k,...]}
// "rows" lists the primary buffer in order: "o" the retrieved row (1..N) or 0 for a new row,
// "e" the edited values as texts. Every retrieved row appears once, in rows or in deleted.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::dw {

class DataStore;

// What the form of the last generation or action stood for, kept by the DataStore between
// SetHTMLAction and the generation that follows it.
struct HtmlState {
  long retrieved = -1;        // rows of the retrieval the context counts from; -1: not known
  std::vector<long> origins;  // per primary row: its retrieved row (1-based), 0 for a new row
  std::vector<long> deleted;  // retrieved rows that were deleted
  long first = 1;             // first row of the page
  long current = 0;           // current row (0: none)
};

// A context as read from the browser, before it is checked against the store.
struct HtmlContextRow {
  long origin = 0;
  std::vector<std::pair<std::string, std::optional<std::string>>> edits;
};
struct HtmlContext {
  std::string object;
  std::string id;
  long retrieved = 0;
  long first = 1;
  long current = 0;
  std::vector<HtmlContextRow> rows;
  std::vector<long> deleted;
};

// Reads a context text: nullopt with `error` for anything that is not a version-1 context.
std::optional<HtmlContext> parse_html_context(std::string_view text, std::string& error);
// The context text for the store's present rows and the page state.
std::string html_context_text(DataStore& ds, const HtmlState& state);

// DataWindow.Data.HTML for the store (its page state from `state`).
std::string generate_html(DataStore& ds, const HtmlState& state);

// SetHTMLAction: checks the context against the store (object name, identity, the retrieved row
// count, rows, columns and values, and no change to a column its Protect property protects at
// that row), refusing it with `error` before anything changes; applies it;
// raises htmlcontextapplied(action) (1 suppresses the action); then runs the action:
// "" nothing, "InsertRow" / "DeleteRow" (the current row) answer the row, "Update" Update's
// answer, "PageFirst" / "PagePrior" / "PageNext" / "PageLast" 1. Negative with `error` otherwise.
// An empty context stands for the freshly retrieved rows without changes.
long set_html_action(DataStore& ds, HtmlState& state, std::string_view action, std::string_view context,
                     std::string& error);

// The object name the markup uses: DataWindow.HTMLGen.ObjectName, or "dw_1" when unset.
std::string html_object_name(DataStore& ds);
// Rows per page: DataWindow.HTMLGen.PageSize, 500 when unset or not positive.
long html_page_size(DataStore& ds);

}  // namespace platform::dw
