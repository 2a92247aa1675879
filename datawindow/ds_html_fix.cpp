// nv_datastore's HTML: the service classes' hooks around the engine's DataWindow.Data.HTML, the
// data rules' changes and scripts, and the six text repairs of the engine's markup (ds_html_fix.h).
#include "datawindow/ds_html_fix.h"

#include <string.h>

#include <cctype>
#include <cstring>
#include <vector>
#include <exception>

#include "datawindow/ds_service_classes.h"
#include "datawindow/nv_datastore.h"
#include "platform/runtime/strings.h"

namespace quorin {

namespace rt = platform::rt;
namespace dw = platform::dw;

namespace html_fix {

namespace {

constexpr auto npos = std::string::npos;

// The next occurrence of `needle` at or after `from` (memmem: the markup is large and the
// texts looked for start with characters that are everywhere in it, such as "<" and "_").
std::size_t find_text(const std::string& h, std::string_view needle, std::size_t from = 0) {
  if (from > h.size() || needle.empty()) return npos;
  const void* p = memmem(h.data() + from, h.size() - from, needle.data(), needle.size());
  return p ? static_cast<std::size_t>(static_cast<const char*>(p) - h.data()) : npos;
}

// Every occurrence of `from` by `to`, searching on after the inserted text. Done in place (the
// text moved once, within its own buffer when it has room), as the markup is large.
void replace_every(std::string& s, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  std::vector<std::size_t> hits;
  for (std::size_t p = find_text(s, from); p != npos; p = find_text(s, from, p + from.size())) hits.push_back(p);
  if (hits.empty()) return;
  if (to.size() <= from.size()) {
    std::size_t w = hits[0];
    for (std::size_t i = 0; i < hits.size(); ++i) {
      std::memcpy(s.data() + w, to.data(), to.size());
      w += to.size();
      const std::size_t r = hits[i] + from.size();
      const std::size_t end = i + 1 < hits.size() ? hits[i + 1] : s.size();
      std::memmove(s.data() + w, s.data() + r, end - r);
      w += end - r;
    }
    s.resize(w);
    return;
  }
  const std::size_t old = s.size();
  s.resize(old + hits.size() * (to.size() - from.size()));
  std::size_t end = old, w = s.size();
  for (std::size_t i = hits.size(); i-- > 0;) {
    const std::size_t r = hits[i] + from.size();
    w -= end - r;
    std::memmove(s.data() + w, s.data() + r, end - r);
    w -= to.size();
    std::memcpy(s.data() + w, to.data(), to.size());
    end = hits[i];
  }
}

bool digit(char c) { return c >= '0' && c <= '9'; }

std::string row_marker(long k) { return ".rows[" + std::to_string(k) + "] = new HTDW_RowClass( \""; }

// Where the value of column c (1-based, of n) starts and ends in the row line that starts at p;
// false when the line does not have the expected layout.
bool locate_value(const std::string& h, std::size_t p, int c, int n, std::size_t& begin, std::size_t& end) {
  std::size_t q = p;
  for (int step = 0; step < c + 1; ++step) {
    if (q == p || h.compare(q, 2, ",\"") == 0) {
      q = h.find("\",", q + 1);
      if (q == npos) return false;
      q += 1;
    } else if (h.compare(q, 4, ",new") == 0) {
      q = h.find("),", q + 1);
      if (q == npos) return false;
      q += 1;
    } else {
      q = h.find(',', q + 1);
      if (q == npos) return false;
    }
  }
  q += 1;
  std::size_t e;
  if (c == n) {
    e = h.find(')', q);
  } else {
    const std::size_t a = h.find(',', q);
    const std::size_t b = h.find('.', q);
    if (a == npos) return false;
    e = b < a ? h.find(',', b + 1) : h.find(',', a + 1);
  }
  if (e == npos || e < q) return false;
  begin = q;
  end = e;
  return true;
}

}  // namespace

void dw_pb11(std::string& html) {
  replace_every(html, "width:100%;", "width:100%; overflow:visible;");
  replace_every(html, "height:0.248in", "height:0.15in");
  replace_every(html, "OVERFLOW:hidden;", "");
}

std::string number_text(const rt::Decimal& v, char separator) {
  if (v.round(0) == v.round(14)) return v.round(0).to_string();
  std::string text = v.normalized().to_string();
  if (separator != '.')
    if (auto p = text.find('.'); p != npos) text[p] = separator;
  return text;
}

void comma_problem(std::string& html, const dw::DataStore& ds, char separator) {
  const auto& columns = ds.model().table.columns;
  const int n = static_cast<int>(columns.size());
  const long rows = ds.row_count();
  for (int c = 1; c <= n; ++c) {
    if (!rt::ascii_lower(columns[static_cast<std::size_t>(c - 1)].type.text).starts_with("numb")) continue;
    long k = 0;
    std::size_t p = npos;
    for (; k < rows; ++k)
      if ((p = find_text(html, row_marker(k))) != npos) break;
    long r = k + 1;
    while (p != npos) {
      const rt::Value v = ds.get_item(r, c);
      if (!v.is_null() && rt::is_numeric_kind(v.kind())) {
        std::string text = number_text(v.to_decimal(), separator);
        if (auto comma = text.find(','); comma != npos) {
          text[comma] = '.';
          std::size_t begin = 0, end = 0;
          if (locate_value(html, p, c, n, begin, end)) html.replace(begin, end - begin, text);
        }
      }
      // The rows come in order, so the next one's line follows this one.
      p = find_text(html, row_marker(r), p);
      ++r;
    }
  }
  compute(html);
}

void compute(std::string& html) {
  static constexpr std::string_view kFunction = "_compute(exprCtx)";
  for (std::size_t p = find_text(html, kFunction); p != npos; p = find_text(html, kFunction, p + 1)) {
    std::size_t end = find_text(html, "\r\n}", p);
    if (end == npos) end = html.size();
    for (std::size_t i = p + 1; i + 1 < end; ++i) {
      if (html[i] != ',' || !digit(html[i - 1]) || !digit(html[i + 1])) continue;
      std::size_t j = i + 1;
      while (j < html.size() && digit(html[j])) ++j;
      if (j < html.size() && (html[j] == '"' || html[j] == '\'')) continue;
      html[i] = '.';
    }
  }
}

void remove_button_class(std::string& html) {
  static const std::string kButton = "<INPUT TYPE=\"button\"";
  for (std::size_t p = find_text(html, kButton); p != npos; p = find_text(html, kButton, p + 1)) {
    const std::size_t c = find_text(html, "CLASS=", p);
    if (c == npos) continue;
    const std::size_t start = c + 6;
    const std::size_t blank = html.find(' ', start);
    if (blank == npos || blank == start) continue;
    const std::size_t length = blank - start;
    html.replace(start, length, "bt" + std::string(length > 2 ? length - 2 : 0, ' '));
  }
}

void set_submit_button(std::string& html, long tabindex) {
  const std::size_t p = find_text(html, "<INPUT TYPE=\"button\" NAME=\"cb_submit");
  if (p == npos) return;
  static const std::string kType = "TYPE=\"button\"";
  const std::size_t t = find_text(html, kType, p);
  if (t == npos) return;
  html.replace(t, kType.size(), "TYPE=\"submit\" TABINDEX=" + std::to_string(tabindex) + " ");
}

void groove_border(std::string& html) {
  const std::string x = "border-color: #808080 #cccccc #cccccc #808080; border-width: 1px; ";
  replace_every(html, "BORDER-STYLE:groove", "BORDER-STYLE:solid; " + x);
  replace_every(html, "BORDER-STYLE:inset", "BORDER-STYLE:inset; " + x);
}

void css_bug(std::string& html, const std::string& id) {
  const std::string prefix = "div#" + id + " ";
  const std::string open = "<div id='" + id + "'>";
  const std::string close = "</div>";
  // The line feeds that start a class rule inside the first style block.
  std::vector<std::size_t> rules;
  const std::size_t s = find_text(html, "<STYLE");
  const std::size_t e = s == npos ? npos : find_text(html, "</STYLE", s + 1);
  if (s != npos && e != npos)
    for (std::size_t i = s; i + 1 < e; ++i)
      if (html[i] == '\n' && html[i + 1] == '.') rules.push_back(i + 1);
  // In place, from the back: the closing tag, each stretch after a rule's start with the prefix
  // in front of it, the opening tag.
  const std::size_t old = html.size();
  html.resize(old + open.size() + rules.size() * prefix.size() + close.size());
  std::size_t w = html.size() - close.size();
  std::memcpy(html.data() + w, close.data(), close.size());
  std::size_t end = old;
  for (std::size_t i = rules.size(); i-- > 0;) {
    w -= end - rules[i];
    std::memmove(html.data() + w, html.data() + rules[i], end - rules[i]);
    w -= prefix.size();
    std::memcpy(html.data() + w, prefix.data(), prefix.size());
    end = rules[i];
  }
  w -= end;
  std::memmove(html.data() + w, html.data(), end);
  std::memcpy(html.data(), open.data(), open.size());
}

std::string container_id(const rt::Time& t) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "c%02d%02d%02d%02d", t.hour % 100, t.minute % 100, t.second % 100,
                (t.microsecond / 10000) % 100);
  return buf;
}

void span_to_div(std::string& html) {
  if (html.size() < 15) return;
  html.replace(html.size() - 9, 8, "</div>");
  html.replace(0, 7, "<div ");
}

}  // namespace html_fix

// ---- nv_datastore's members ---------------------------------------------------------------

std::optional<std::string> nv_datastore::generateservclass() {
  auto* classes = service_classes();
  return classes ? classes->generate(*this) : std::nullopt;
}

std::string nv_datastore::generate() {
  auto* classes = service_classes();
  if (classes) classes->generate_start(*this);
  try {
    if (has_session()) hooks().rules->generate_start(*this);
  } catch (const std::exception& ex) {
    exception(ex);
  }
  std::optional<std::string> html = generateservclass();
  if (!html || rt::trim(*html).empty()) {
    try {
      html = ds_.describe("DataWindow.Data.HTML");
      // Room for what the fixes and the component add, so that they edit the text in place.
      html->reserve(html->size() + html->size() / 8 + 4096);
    } catch (const std::exception& ex) {
      exception(ex);
      return ex.what();
    }
    uof_fix_dw_pb11(*html);
    uof_fix_comma_problem(*html);
    uof_remove_button_class(*html);
    uof_set_submit_button(*html);
    uof_fix_groove_border(*html);
    uof_fix_css_bug(*html);
    try {
      if (has_session()) *html += hooks().rules->generate_scripts(*this);
    } catch (const std::exception& ex) {
      exception(ex);
    }
  }
  if (classes) classes->generate_end(*this, *html);
  return *html;
}

void nv_datastore::uof_fix_dw_pb11(std::string& as_generate) { html_fix::dw_pb11(as_generate); }

// The server writes numbers with a decimal point, the runtime's default number text.
void nv_datastore::uof_fix_comma_problem(std::string& p_shtmldw) { html_fix::comma_problem(p_shtmldw, ds_, '.'); }

void nv_datastore::uof_fix_compute(std::string& p_shtmldw) { html_fix::compute(p_shtmldw); }

void nv_datastore::uof_remove_button_class(std::string& p_shtmldw) { html_fix::remove_button_class(p_shtmldw); }

void nv_datastore::uof_set_submit_button(std::string& p_shtmldw) {
  const std::string base = ds_.describe("DataWindow.HTMLGen.TabIndexBase");
  long tab = 0;
  if (auto d = rt::Decimal::parse(base)) tab = static_cast<long>(d->to_int64());
  const long columns = static_cast<long>(ds_.model().table.columns.size());
  html_fix::set_submit_button(p_shtmldw, tab + columns * static_cast<long>(ds_.row_count()));
}

void nv_datastore::uof_fix_groove_border(std::string& p_shtmldw) { html_fix::groove_border(p_shtmldw); }

void nv_datastore::uof_fix_css_bug(std::string& as_generate) {
  const rt::Time now = has_session() ? session().clock().now().time : rt::SystemClock().now().time;
  html_fix::css_bug(as_generate, html_fix::container_id(now));
}

void nv_datastore::uof_span_to_div(std::string& as_generate) { html_fix::span_to_div(as_generate); }

}  // namespace quorin
