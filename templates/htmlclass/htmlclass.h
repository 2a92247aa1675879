// htmlclass: the HTML helper that the template classes create by the ProgID
// "QuorinCom.HTMLClass" and call late bound: finding elements with their exact source text,
// reading attributes, removing markup, replacing an element's content, text replacement,
// finding an element's container and rich text to HTML. Every member takes and returns plain
// strings and numbers. Not the template logic itself (ucom_wtexto).
#pragma once

#include <cstdint>
#include <string>

#include "platform/runtime/classdef.h"
#include "platform/runtime/object.h"

namespace quorin {

class htmlclass : public platform::rt::Object {
  QUORIN_DECLARE_CLASS(htmlclass)

 public:
  std::string replacetext(const std::string& text, const std::string& find, const std::string& with,
                          std::int32_t start, std::int32_t count);
  std::string gettag(const std::string& html, const std::string& name);
  std::string gettagpropertie(const std::string& element, const std::string& attribute);
  std::string removetags(const std::string& element);
  std::string settagcontent(const std::string& element, const std::string& content);
  std::string getcontainer(const std::string& html, const std::string& element);
  std::string rtf2html(const std::string& rtf);
};

}  // namespace quorin
