// Safe reading of XML text with libxml2 (see xml_safe.h).
#include "platform/dw/xml_safe.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <climits>
#include <cstdint>

#include "platform/dw/exchange.h"
#include "platform/runtime/strings.h"

namespace platform::dw::xml {

namespace {

// What a parse remembers beside libxml2's context.
struct Guard {
  bool entity_declared = false;
};

// The DOCTYPE declares an entity: stop at once, before the parser stores or reads it.
void refuse_entity(void* ctx, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
  auto* parser = static_cast<xmlParserCtxtPtr>(ctx);
  if (auto* guard = static_cast<Guard*>(parser->_private)) guard->entity_declared = true;
  xmlStopParser(parser);
}

// libxml2's global set-up, done once when the library loads, before any thread can parse.
const struct ParserInit {
  ParserInit() { xmlInitParser(); }
} parser_init;

struct CtxtDeleter {
  void operator()(xmlParserCtxt* c) const { xmlFreeParserCtxt(c); }
};

}  // namespace

void DocDeleter::operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }

ReadResult read(std::string_view text) {
  ReadResult r;
  if (text.size() > static_cast<std::size_t>(INT_MAX)) {
    r.error = "The XML text is too long";
    return r;
  }
  std::string converted;
  if (needs_decoding(text)) {
    converted = decoded_text(text);
    text = converted;
  }
  std::unique_ptr<xmlParserCtxt, CtxtDeleter> ctxt(xmlNewParserCtxt());
  if (!ctxt || !ctxt->sax) {
    r.error = "The XML parser could not be created";
    return r;
  }
  Guard guard;
  ctxt->_private = &guard;
  ctxt->sax->entityDecl = refuse_entity;
  // No XML_PARSE_NOENT (entities stay unexpanded), no XML_PARSE_DTDLOAD / DTDATTR / DTDVALID
  // (no DTD read), XML_PARSE_NONET (no network), no XML_PARSE_HUGE (the parser's size limits
  // hold). The encoding is forced: the text is the process's UTF-8 whatever it declares.
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
  xmlDoc* doc = xmlCtxtReadMemory(ctxt.get(), text.data(), static_cast<int>(text.size()), nullptr,
                                  "UTF-8", options);
  DocPtr owned(doc);
  if (guard.entity_declared) {
    r.error = "The XML document declares entities, which are not accepted";
    return r;
  }
  if (!owned || !ctxt->wellFormed) {
    const xmlError* e = xmlCtxtGetLastError(ctxt.get());
    r.error = "The XML text is not well formed";
    if (e && e->message) {
      std::string m = e->message;
      while (!m.empty() && (m.back() == '\n' || m.back() == '\r')) m.pop_back();
      r.error += ": " + m + " (line " + std::to_string(e->line) + ")";
    }
    return r;
  }
  if (!xmlDocGetRootElement(owned.get())) {
    r.error = "The XML text has no root element";
    return r;
  }
  r.doc = std::move(owned);
  return r;
}

std::string name_of(const xmlNode* node) {
  return node && node->name ? reinterpret_cast<const char*>(node->name) : "";
}

std::string text_of(const xmlNode* node) {
  std::string out;
  if (!node) return out;
  xmlChar* c = xmlNodeGetContent(node);
  if (c) {
    out = reinterpret_cast<const char*>(c);
    xmlFree(c);
  }
  return out;
}

bool attribute(const xmlNode* node, const char* name, std::string& value) {
  if (!node) return false;
  for (const xmlAttr* a = node->properties; a; a = a->next) {
    if (!a->name || !rt::utf8_valid(reinterpret_cast<const char*>(a->name))) continue;
    if (xmlStrcasecmp(a->name, reinterpret_cast<const xmlChar*>(name)) != 0) continue;
    xmlChar* v = xmlNodeListGetString(a->doc, a->children, 1);
    value = v ? reinterpret_cast<const char*>(v) : "";
    if (v) xmlFree(v);
    return true;
  }
  return false;
}

std::string value_of(const xmlAttr* attribute) {
  std::string out;
  if (!attribute) return out;
  xmlChar* v = xmlNodeListGetString(attribute->doc, attribute->children, 1);
  if (v) {
    out = reinterpret_cast<const char*>(v);
    xmlFree(v);
  }
  return out;
}

bool is_element(const xmlNode* node) { return node && node->type == XML_ELEMENT_NODE; }

}  // namespace platform::dw::xml
