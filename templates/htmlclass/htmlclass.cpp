// The HTML helper's members over the template scanner and the RTF reader. See htmlclass.h.
#include "templates/htmlclass/htmlclass.h"

#include "templates/html_scan.h"
#include "templates/richtextedit.h"

namespace quorin {

using T = htmlclass;

QUORIN_CLASS(htmlclass, platform::rt::Object) {
  c.function("replacetext", &T::replacetext, {"text", "find", "with", "start", "count"});
  c.function("gettag", &T::gettag, {"html", "name"});
  c.function("gettagpropertie", &T::gettagpropertie, {"element", "attribute"});
  c.function("removetags", &T::removetags, {"element"});
  c.function("settagcontent", &T::settagcontent, {"element", "content"});
  c.function("getcontainer", &T::getcontainer, {"html", "element"});
  c.function("rtf2html", &T::rtf2html, {"rtf"});
}

std::string htmlclass::replacetext(const std::string& text, const std::string& find, const std::string& with,
                                   std::int32_t start, std::int32_t count) {
  return html::replacetext(text, find, with, start, count);
}
std::string htmlclass::gettag(const std::string& html, const std::string& name) { return html::gettag(html, name); }
std::string htmlclass::gettagpropertie(const std::string& element, const std::string& attribute) {
  return html::gettagpropertie(element, attribute);
}
std::string htmlclass::removetags(const std::string& element) { return html::removetags(element); }
std::string htmlclass::settagcontent(const std::string& element, const std::string& content) {
  return html::settagcontent(element, content);
}
std::string htmlclass::getcontainer(const std::string& html, const std::string& element) {
  return html::getcontainer(html, element);
}
std::string htmlclass::rtf2html(const std::string& rtf) { return richtextedit::to_html(rtf); }

}  // namespace quorin
