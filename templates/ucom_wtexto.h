// ucom_wtexto: one HTML document template in three parts (header, detail, footer) whose input
// fields (span elements of class "if", named by their id) business code fills by name, deletes,
// replaces and locates, with parts of the template repeated for lists; the finished document
// comes back as one table. All markup work goes to the HTML helper "QuorinCom.HTMLClass",
// created by ProgID and called late bound. Not an automation class (business objects create it)
// and no database work.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "component/uo_webgen.h"

namespace quorin {

// One occurrence of an input field.
struct stc_input_field {
  std::string name;
  std::string value;
  std::string format;
  std::string originaltag;  // the element's source text, verbatim
  bool excluir = false;
  bool changed = false;
  std::string originalvalue;  // the placeholder text
  bool replace = false;
  bool deactivate = false;
  std::string uid;  // occurrence number of the name, "_", the name
  bool html = false;  // the value is HTML of the caller's, written as it stands
};

struct stc_input_info {
  std::string name;
  std::int32_t count = 0;
};

class ucom_wtexto : public uo_webgen {
  QUORIN_DECLARE_CLASS(ucom_wtexto)

 public:
  using Text = std::optional<std::string>;

  void constructor() override;
  void destructor() override;

  // Values are text: they are escaped for HTML when the document is rendered. The *_html forms
  // take HTML that the caller built and answers for.
  std::int32_t uof_set_input_value(const Text& p_sinputname, const Text& p_sinputvalue);
  std::int32_t uof_set_input_html(const Text& p_sinputname, const Text& p_sinputhtml);
  std::int32_t uof_delete_current_input();
  std::string uof_locate_input(const Text& p_slocation, const Text& p_sinputname);
  std::string uof_locate_input_ex(const Text& p_slocation);
  std::int32_t uof_get_current_input_num() const { return i_ncurrinput; }
  std::string uof_generatehtml() { return {}; }
  void uof_set_texto(const Text& p_sheader, const Text& p_sdetail, const Text& p_sfooter);
  std::string uof_get_input_value(const Text& p_sinputname);
  std::string uof_get_header() { return uof_get_texto(i_sheader); }
  std::string uof_get_detail() { return uof_get_texto(i_sdetail); }
  std::string uof_get_footer() { return uof_get_texto(i_sfooter); }
  std::string uof_get_texto();
  bool uof_replace_input(const Text& p_sinputname, const Text& p_sreplacevalue);
  bool uof_replace_input_html(const Text& p_sinputname, const Text& p_sreplacehtml);
  std::string uof_get_input_container(const Text& p_sinputname);
  std::int32_t uof_count_input(const Text& p_sinputname) const;
  std::int32_t uof_count_input_all() const;
  std::int32_t uof_replace_html(const Text& p_sfindhtml, const Text& p_sreplacehtml, std::int32_t p_nstart,
                                std::int32_t p_ncount);
  void uof_fromrtf(const Text& p_srtf);
  void uof_set_detail(const Text& p_sdetail);
  std::string uof_replace_line_break_html(const Text& stxt);

  // The loaded occurrences, for tests and callers that inspect the state.
  const std::vector<stc_input_field>& inputs() const { return i_stcinputfields; }

 private:
  std::int32_t uof_load_inputs();
  std::string uof_get_texto(const std::string& part);
  // The first active occurrence of the name (letter case ignored), 0-based; -1 when none.
  long uof_get_input_num(const Text& name) const;
  void uof_add_input(const stc_input_field& input, long position);
  void uof_add_input_info(const std::string& name);
  std::int32_t set_value(const Text& name, const Text& value, bool html);
  bool replace_value(const Text& name, const Text& value, bool html);

  std::string helper(const char* member, std::initializer_list<platform::rt::Value> args);
  std::string no_line_feeds(const Text& part);

  std::string i_sheader, i_sdetail, i_sfooter;
  platform::rt::ObjectRef i_uohtmlclass;
  std::vector<stc_input_field> i_stcinputfields;
  std::vector<stc_input_info> i_stcinputsinfo;
  std::int32_t i_ncurrinput = -1;
};

}  // namespace quorin
