// The HTML input-field template. See ucom_wtexto.h.
#include "templates/ucom_wtexto.h"

#include "base/db_error.h"
#include "platform/automation/com_ptr.h"
#include "platform/comrt/activation.h"
#include "platform/comrt/foreign_object.h"
#include "platform/runtime/error.h"
#include "platform/runtime/strings.h"
#include "templates/html_scan.h"
#include "util/string_helpers.h"

namespace quorin {

namespace rt = platform::rt;
namespace au = platform::automation;

using T = ucom_wtexto;

QUORIN_CLASS(ucom_wtexto, uo_webgen) {
  c.function("uof_set_input_value", &T::uof_set_input_value, {"p_sinputname", "p_sinputvalue"});
  c.function("uof_set_input_html", &T::uof_set_input_html, {"p_sinputname", "p_sinputhtml"});
  c.function("uof_delete_current_input", &T::uof_delete_current_input, {});
  c.function("uof_locate_input", &T::uof_locate_input, {"p_slocation", "p_sinputname"});
  c.function("uof_locate_input_ex", &T::uof_locate_input_ex, {"p_slocation"});
  c.function("uof_get_current_input_num", &T::uof_get_current_input_num, {});
  c.function("uof_generatehtml", &T::uof_generatehtml, {});
  c.function("uof_set_texto", &T::uof_set_texto, {"p_sheader", "p_sdetail", "p_sfooter"});
  c.function("uof_get_input_value", &T::uof_get_input_value, {"p_sinputname"});
  c.function("uof_get_header", &T::uof_get_header, {});
  c.function("uof_get_detail", &T::uof_get_detail, {});
  c.function("uof_get_footer", &T::uof_get_footer, {});
  c.function("uof_get_texto", static_cast<std::string (T::*)()>(&T::uof_get_texto), {});
  c.function("uof_replace_input", &T::uof_replace_input, {"p_sinputname", "p_sreplacevalue"});
  c.function("uof_replace_input_html", &T::uof_replace_input_html, {"p_sinputname", "p_sreplacehtml"});
  c.function("uof_get_input_container", &T::uof_get_input_container, {"p_sinputname"});
  c.function("uof_count_input", &T::uof_count_input, {"p_sinputname"});
  c.function("uof_count_input_all", &T::uof_count_input_all, {});
  c.function("uof_replace_html", &T::uof_replace_html, {"p_sfindhtml", "p_sreplacehtml", "p_nstart", "p_ncount"});
  c.function("uof_fromrtf", &T::uof_fromrtf, {"p_srtf"});
  c.function("uof_set_detail", &T::uof_set_detail, {"p_sdetail"});
  c.function("uof_replace_line_break_html", &T::uof_replace_line_break_html, {"stxt"});
}

namespace {

constexpr const char* helper_progid = "QuorinCom.HTMLClass";

bool blank(const std::optional<std::string>& name) { return !name || rt::trim(*name).empty(); }

bool same_name(const std::string& a, const std::string& b) { return rt::lower(a) == rt::lower(b); }

}  // namespace

void ucom_wtexto::constructor() {
  uo_webgen::constructor();
  au::ComPtr<au::IDispatch> dispatch;
  const auto hr = platform::comrt::create_by_progid(helper_progid, au::IID_IDispatch, dispatch.out_void());
  if (hr < 0 || !dispatch) {
    throw f_create_runtime_error(session(), std::string("Erro instanciando ") + helper_progid + ": " +
                                                std::to_string(static_cast<std::int32_t>(hr)));
  }
  i_uohtmlclass = platform::comrt::make_foreign_object(dispatch.get());
}

void ucom_wtexto::destructor() {
  uo_webgen::destructor();
  i_uohtmlclass.reset();
}

std::string ucom_wtexto::helper(const char* member, std::initializer_list<rt::Value> args) {
  // An error of the helper is not caught: it reaches the caller of the function that called it.
  const rt::Value answer = i_uohtmlclass->invoke(member, args);
  return answer.is_null() ? std::string() : answer.to_string();
}

std::string ucom_wtexto::no_line_feeds(const Text& part) {
  return helper("replacetext", {rt::Value::string(part.value_or("")), rt::Value::string("\n"), rt::Value::string(""),
                                rt::Value::long_(1), rt::Value::long_(-1)});
}

void ucom_wtexto::uof_add_input_info(const std::string& name) {
  for (auto& info : i_stcinputsinfo) {
    if (info.name == name) {
      ++info.count;
      return;
    }
  }
  i_stcinputsinfo.push_back({name, 1});
}

void ucom_wtexto::uof_add_input(const stc_input_field& input, long position) {
  auto& list = i_stcinputfields;
  if (list.empty() || position < 1) {
    list.insert(list.begin(), input);
  } else if (position > static_cast<long>(list.size())) {
    list.push_back(input);
  } else {
    list.insert(list.begin() + (position - 1), input);
  }
}

std::int32_t ucom_wtexto::uof_load_inputs() {
  i_stcinputsinfo.clear();
  const std::string all = i_sheader + i_sdetail + i_sfooter;
  std::vector<std::string> tags;
  f_split(helper("gettag", {rt::Value::string(all), rt::Value::string("span")}), "\r\n", tags);
  std::int32_t found = 0;
  for (const std::string& tag : tags) {
    if (helper("gettagpropertie", {rt::Value::string(tag), rt::Value::string("class")}) != "if") continue;
    ++found;
    const std::string name = helper("gettagpropertie", {rt::Value::string(tag), rt::Value::string("id")});
    std::int32_t before = 0;
    for (const auto& info : i_stcinputsinfo)
      if (info.name == name) before = info.count;
    const std::string uid = std::to_string(before + 1) + "_" + name;
    uof_add_input_info(name);
    bool known = false;
    for (const auto& input : i_stcinputfields)
      if (input.uid == uid) known = true;
    if (known) continue;
    stc_input_field input;
    input.name = name;
    input.format = helper("gettagpropertie", {rt::Value::string(tag), rt::Value::string("format")});
    input.originalvalue = helper("removetags", {rt::Value::string(tag)});
    input.originaltag = tag;
    input.uid = uid;
    uof_add_input(input, found);
  }
  return found;
}

void ucom_wtexto::uof_set_texto(const Text& p_sheader, const Text& p_sdetail, const Text& p_sfooter) {
  i_sheader = no_line_feeds(p_sheader);
  i_sdetail = no_line_feeds(p_sdetail);
  i_sfooter = no_line_feeds(p_sfooter);
  uof_load_inputs();
}

void ucom_wtexto::uof_set_detail(const Text& p_sdetail) {
  i_sdetail = no_line_feeds(p_sdetail);
  uof_load_inputs();
}

void ucom_wtexto::uof_fromrtf(const Text& p_srtf) {
  const std::string html = helper("rtf2html", {rt::Value::string(p_srtf.value_or(""))});
  uof_set_texto(std::string(), html, std::string());
}

long ucom_wtexto::uof_get_input_num(const Text& name) const {
  if (!name) return -1;
  for (std::size_t i = 0; i < i_stcinputfields.size(); ++i) {
    const auto& input = i_stcinputfields[i];
    if (!input.deactivate && same_name(input.name, *name)) return static_cast<long>(i);
  }
  return -1;
}

std::int32_t ucom_wtexto::set_value(const Text& name, const Text& value, bool html) {
  const long i = uof_get_input_num(name);
  if (i < 0) return -1;
  auto& input = i_stcinputfields[static_cast<std::size_t>(i)];
  input.value = value.value_or("");
  input.html = html;
  input.changed = true;
  return 1;
}

std::int32_t ucom_wtexto::uof_set_input_value(const Text& p_sinputname, const Text& p_sinputvalue) {
  return set_value(p_sinputname, p_sinputvalue, false);
}

std::int32_t ucom_wtexto::uof_set_input_html(const Text& p_sinputname, const Text& p_sinputhtml) {
  return set_value(p_sinputname, p_sinputhtml, true);
}

bool ucom_wtexto::replace_value(const Text& name, const Text& value, bool html) {
  const long i = uof_get_input_num(name);
  if (i < 0) return false;
  auto& input = i_stcinputfields[static_cast<std::size_t>(i)];
  input.value = value.value_or("");
  input.html = html;
  input.replace = input.changed = input.deactivate = true;
  return true;
}

bool ucom_wtexto::uof_replace_input(const Text& p_sinputname, const Text& p_sreplacevalue) {
  return replace_value(p_sinputname, p_sreplacevalue, false);
}

bool ucom_wtexto::uof_replace_input_html(const Text& p_sinputname, const Text& p_sreplacehtml) {
  return replace_value(p_sinputname, p_sreplacehtml, true);
}

std::int32_t ucom_wtexto::uof_delete_current_input() {
  if (i_ncurrinput >= 1 && i_ncurrinput <= static_cast<std::int32_t>(i_stcinputfields.size())) {
    auto& input = i_stcinputfields[static_cast<std::size_t>(i_ncurrinput - 1)];
    input.excluir = input.deactivate = true;
    i_ncurrinput = -1;
  }
  return 1;
}

std::string ucom_wtexto::uof_locate_input(const Text& p_slocation, const Text& p_sinputname) {
  const long n = static_cast<long>(i_stcinputfields.size());
  if (n == 0) return {};
  const long cur = i_ncurrinput;
  const bool any = blank(p_sinputname);
  auto matches = [&](long position) {
    const auto& input = i_stcinputfields[static_cast<std::size_t>(position - 1)];
    return !input.deactivate && same_name(input.name, *p_sinputname);
  };
  auto forward = [&](long from, long to) -> long {
    for (long p = std::max(from, 1L); p <= std::min(to, n); ++p)
      if (matches(p)) return p;
    return 0;
  };
  auto backward = [&](long from, long to) -> long {
    for (long p = std::min(from, n); p >= std::max(to, 1L); --p)
      if (matches(p)) return p;
    return 0;
  };
  const std::string word = p_slocation.value_or("");
  long found = 0;
  if (word == "First!") {
    found = any ? 1 : forward(1, n);
  } else if (word == "Last!") {
    found = any ? n : backward(n, 1);
  } else if (word == "Next!") {
    if (any) {
      found = n > cur ? cur + 1 : 1;
    } else {
      found = forward(cur + 1, n);
      if (found == 0) found = forward(1, cur);
    }
  } else if (word == "Prior!") {
    if (any) {
      found = cur > 1 ? cur - 1 : n;
    } else {
      found = backward(cur - 1, 1);
      if (found == 0) found = backward(n, cur);
    }
  }
  if (found < 1 || found > n) return {};
  i_ncurrinput = static_cast<std::int32_t>(found);
  return i_stcinputfields[static_cast<std::size_t>(found - 1)].name;
}

std::string ucom_wtexto::uof_locate_input_ex(const Text& p_slocation) {
  return uof_locate_input(p_slocation, std::string());
}

std::string ucom_wtexto::uof_get_input_value(const Text& p_sinputname) {
  const long i = uof_get_input_num(p_sinputname);
  if (i < 0) return {};
  const auto& input = i_stcinputfields[static_cast<std::size_t>(i)];
  return input.changed ? input.value : input.originalvalue;
}

std::string ucom_wtexto::uof_replace_line_break_html(const Text& stxt) {
  std::string text = f_replace(stxt.value_or(""), "\r\n", 1, "<br>", true);
  text = f_replace(text, "\r", 1, "<br>", true);
  return f_replace(text, "\n", 1, "<br>", true);
}

std::string ucom_wtexto::uof_get_texto(const std::string& part) {
  // Each occurrence first takes the place of the first copy of its element still present, as a
  // marker that no element text holds; the markers then become the rendered texts. So identical
  // copies are filled one after another even when a rendered element equals its source.
  std::string text = part;
  std::vector<std::string> rendered(i_stcinputfields.size());
  auto marker = [](std::size_t k) { return "\x01" + std::to_string(k) + "\x02"; };
  for (std::size_t k = 0; k < i_stcinputfields.size(); ++k) {
    auto& input = i_stcinputfields[k];
    if (input.originaltag.empty() || text.find(input.originaltag) == std::string::npos) continue;
    if (!input.excluir && !input.replace && !input.changed) input.value.clear();
    const std::string display = uof_replace_line_break_html(input.html ? input.value : html::escape(input.value));
    if (input.excluir) {
      rendered[k].clear();
    } else if (input.replace) {
      rendered[k] = display;
    } else {
      rendered[k] = helper("settagcontent", {rt::Value::string(input.originaltag), rt::Value::string(display)});
    }
    text = helper("replacetext", {rt::Value::string(text), rt::Value::string(input.originaltag),
                                  rt::Value::string(marker(k)), rt::Value::long_(1), rt::Value::long_(1)});
  }
  for (std::size_t k = 0; k < rendered.size(); ++k) {
    const std::string m = marker(k);
    const auto at = text.find(m);
    if (at != std::string::npos) text.replace(at, m.size(), rendered[k]);
  }
  return text;
}

std::string ucom_wtexto::uof_get_texto() {
  return "<TABLE>\r\n<THEAD><TR><TD>" + uof_get_texto(i_sheader) + "</TD></TR></THEAD>\r\n<TBODY><TR><TD>" +
         uof_get_texto(i_sdetail) + "</TD></TR></TBODY>\r\n<TFOOT><TR><TD>" + uof_get_texto(i_sfooter) +
         "</TD></TR></TFOOT>\r\n</TABLE>\r\n";
}

std::string ucom_wtexto::uof_get_input_container(const Text& p_sinputname) {
  const long i = uof_get_input_num(p_sinputname);
  if (i < 0) return {};
  return helper("getcontainer", {rt::Value::string(i_sheader + i_sdetail + i_sfooter),
                                 rt::Value::string(i_stcinputfields[static_cast<std::size_t>(i)].originaltag)});
}

std::int32_t ucom_wtexto::uof_count_input(const Text& p_sinputname) const {
  if (!p_sinputname) return 0;
  for (const auto& info : i_stcinputsinfo)
    if (info.name == *p_sinputname) return info.count;
  return 0;
}

std::int32_t ucom_wtexto::uof_count_input_all() const {
  std::int32_t total = 0;
  for (const auto& info : i_stcinputsinfo) total += info.count;
  return total;
}

std::int32_t ucom_wtexto::uof_replace_html(const Text& p_sfindhtml, const Text& p_sreplacehtml, std::int32_t p_nstart,
                                           std::int32_t p_ncount) {
  for (std::string* part : {&i_sheader, &i_sdetail, &i_sfooter}) {
    *part = helper("replacetext", {rt::Value::string(*part), rt::Value::string(p_sfindhtml.value_or("")),
                                   rt::Value::string(p_sreplacehtml.value_or("")), rt::Value::long_(p_nstart),
                                   rt::Value::long_(p_ncount)});
  }
  uof_load_inputs();
  return 1;
}

}  // namespace quorin
