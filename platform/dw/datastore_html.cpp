// The DataStore's Web DataWindow members: DataWindow.Data.HTML and SetHTMLAction over the page
// state the store keeps between them (the work itself is in html_gen.cpp).
#include "platform/dw/datastore.h"
#include "platform/dw/html_gen.h"

namespace platform::dw {

std::string DataStore::data_html() {
  if (!html_state_) html_state_ = std::make_shared<HtmlState>();
  return generate_html(*this, *html_state_);
}

long DataStore::set_html_action(std::string_view action, std::string_view context) {
  if (!html_state_) html_state_ = std::make_shared<HtmlState>();
  std::string error;
  const long answer = platform::dw::set_html_action(*this, *html_state_, action, context, error);
  if (answer < 0) last_error_ = error.empty() ? "SetHTMLAction failed" : error;
  else last_error_.clear();
  return answer;
}

}  // namespace platform::dw
