// The views of a decoded JSON text (nv_json_obj.h).
#include "messages/nv_json_obj.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/runtime/decimal.h"
#include "platform/runtime/error.h"
#include "platform/runtime/session.h"

namespace quorin {

namespace rt = platform::rt;

namespace {

template <class T, class... A>
std::shared_ptr<T> make_in_session(const rt::Object& owner, A&&... args) {
  if (owner.has_session()) return owner.session().make<T>(std::forward<A>(args)...);
  return std::make_shared<T>(std::forward<A>(args)...);
}

// A JSON number (already checked by the parser) as a runtime number.
rt::Value number_value(std::string_view t) {
  const bool negative = !t.empty() && t[0] == '-';
  std::size_t i = negative ? 1 : 0;
  const std::size_t int_start = i;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
  const std::string_view int_digits = t.substr(int_start, i - int_start);
  std::string_view frac_digits;
  if (i < t.size() && t[i] == '.') {
    const std::size_t f = ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    frac_digits = t.substr(f, i - f);
  }
  std::int64_t exponent = 0;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    bool eneg = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) eneg = t[i++] == '-';
    for (; i < t.size(); ++i) {
      if (exponent < 1000000) exponent = exponent * 10 + (t[i] - '0');
    }
    if (eneg) exponent = -exponent;
  }
  if (frac_digits.empty() && exponent == 0 && int_digits.size() <= 10) {
    std::int64_t v = 0;
    std::from_chars(int_digits.data(), int_digits.data() + int_digits.size(), v);
    if (negative) v = -v;
    if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max())
      return rt::Value::long_(static_cast<std::int32_t>(v));
  }
  // Exact as a Decimal when the significant digits and the scale fit.
  std::string digits(int_digits);
  digits += frac_digits;
  std::int64_t scale = static_cast<std::int64_t>(frac_digits.size()) - exponent;
  const std::size_t nz = digits.find_first_not_of('0');
  digits = nz == std::string::npos ? std::string() : digits.substr(nz);
  if (digits.empty()) return rt::Value::decimal(rt::Decimal());
  while (scale > 0 && digits.back() == '0') {
    digits.pop_back();
    --scale;
  }
  if (scale < 0 && static_cast<std::int64_t>(digits.size()) - scale <= rt::Decimal::max_digits) {
    digits.append(static_cast<std::size_t>(-scale), '0');
    scale = 0;
  }
  if (scale >= 0 && scale <= rt::Decimal::max_scale &&
      digits.size() <= static_cast<std::size_t>(rt::Decimal::max_digits)) {
    __int128 m = 0;
    for (char c : digits) m = m * 10 + (c - '0');
    return rt::Value::decimal(rt::Decimal::from_parts(negative ? -m : m, static_cast<int>(scale)));
  }
  double d = 0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), d);
  if (r.ec == std::errc::result_out_of_range)
    d = exponent > 0 ? (negative ? -HUGE_VAL : HUGE_VAL) : (negative ? -0.0 : 0.0);
  return rt::Value::double_(d);
}

const json::Node& root_of(const std::shared_ptr<nv_json_node>& handle, const char* what) {
  if (!handle || !handle->node())
    throw rt::RuntimeError(std::string(what) + ": a visão JSON não tem raiz (decode, setobject ou setarray)");
  return *handle->node();
}

rt::RuntimeError wrong_kind(const std::string& where, const char* wanted) {
  return rt::RuntimeError("JSON: o valor em '" + where + "' não é " + wanted);
}

}  // namespace

std::string nv_json_node::tojson() const {
  std::string out;
  if (doc_ && node_) json::write(*doc_, *node_, out);
  return out;
}

rt::Value json_value(const rt::Object& owner, const std::shared_ptr<const json::Document>& doc,
                     const json::Node& node) {
  switch (node.type) {
    case json::Type::Null: return rt::Value();
    case json::Type::False: return rt::Value::boolean(false);
    case json::Type::True: return rt::Value::boolean(true);
    case json::Type::Number: return number_value(node.text);
    case json::Type::String: return rt::Value::string(std::string(node.text));
    case json::Type::Array:
    case json::Type::Object: return rt::Value::object(make_in_session<nv_json_node>(owner, doc, &node));
  }
  return rt::Value();
}

std::shared_ptr<nv_json_obj> make_object_view(const rt::Object& owner,
                                              std::shared_ptr<const json::Document> doc,
                                              const json::Node& node) {
  auto view = make_in_session<nv_json_obj>(owner);
  view->jsonobj = make_in_session<nv_json_node>(owner, std::move(doc), &node);
  return view;
}

std::shared_ptr<nv_json_array> make_array_view(const rt::Object& owner,
                                               std::shared_ptr<const json::Document> doc,
                                               const json::Node& node) {
  auto view = make_in_session<nv_json_array>(owner);
  view->jsonarray = make_in_session<nv_json_node>(owner, std::move(doc), &node);
  return view;
}

// ---- nv_json_obj

void nv_json_obj::decode(const std::string& as_json) {
  std::shared_ptr<const json::Document> doc;
  try {
    doc = json::Document::parse(as_json);
  } catch (const json::ParseError& e) {
    throw rt::RuntimeError(e.what());
  }
  jsonobj = make_in_session<nv_json_node>(*this, doc, &doc->root());
}

json::Found nv_json_obj::find(const std::string& path) const {
  const json::Node& root = root_of(jsonobj, "getvalue");
  try {
    const std::vector<json::PathStep> steps = json::parse_path(path);
    return json::lookup(*jsonobj->document(), root, steps);
  } catch (const json::PathError& e) {
    throw rt::RuntimeError(e.what());
  } catch (const json::LookupError& e) {
    throw rt::RuntimeError(std::string(e.what()) + " (caminho '" + path + "')");
  }
}

rt::Value nv_json_obj::getvalue(const std::string& as_fullqualifiedname) const {
  const json::Found f = find(as_fullqualifiedname);
  if (f.length) {
    if (*f.length <= std::numeric_limits<std::int32_t>::max())
      return rt::Value::long_(static_cast<std::int32_t>(*f.length));
    return rt::Value::longlong(*f.length);
  }
  if (!f.node) return rt::Value();
  return json_value(*this, jsonobj->shared_document(), *f.node);
}

std::shared_ptr<nv_json_obj> nv_json_obj::getnestedobject(const std::string& as_fullqualifiedname) const {
  const json::Found f = find(as_fullqualifiedname);
  if (!f.node || f.node->type != json::Type::Object) throw wrong_kind(as_fullqualifiedname, "um objeto");
  return make_object_view(*this, jsonobj->shared_document(), *f.node);
}

std::shared_ptr<nv_json_array> nv_json_obj::getnestedarray(const std::string& as_fullqualifiedname) const {
  const json::Found f = find(as_fullqualifiedname);
  if (!f.node || f.node->type != json::Type::Array) throw wrong_kind(as_fullqualifiedname, "um array");
  return make_array_view(*this, jsonobj->shared_document(), *f.node);
}

// ---- nv_json_array

const json::Node& nv_json_array::array() const {
  const json::Node& root = root_of(jsonarray, "nv_json_array");
  if (root.type != json::Type::Array) throw rt::RuntimeError("nv_json_array: a raiz da visão não é um array");
  return root;
}

const json::Node* nv_json_array::element(std::int32_t idx) const {
  const json::Node& a = array();
  if (idx < 0 || static_cast<std::uint32_t>(idx) >= a.count) return nullptr;
  return &jsonarray->document()->children(a)[static_cast<std::size_t>(idx)];
}

std::int32_t nv_json_array::length() const {
  return static_cast<std::int32_t>(std::min<std::uint32_t>(array().count, std::numeric_limits<std::int32_t>::max()));
}

rt::Value nv_json_array::getvalue(std::int32_t al_idx) const {
  const json::Node* n = element(al_idx);
  if (!n) return rt::Value();
  return json_value(*this, jsonarray->shared_document(), *n);
}

std::shared_ptr<nv_json_obj> nv_json_array::getnestedobject(std::int32_t al_idx) const {
  const json::Node* n = element(al_idx);
  if (!n || n->type != json::Type::Object) throw wrong_kind("[" + std::to_string(al_idx) + "]", "um objeto");
  return make_object_view(*this, jsonarray->shared_document(), *n);
}

std::shared_ptr<nv_json_array> nv_json_array::getnestedarray(std::int32_t al_idx) const {
  const json::Node* n = element(al_idx);
  if (!n || n->type != json::Type::Array) throw wrong_kind("[" + std::to_string(al_idx) + "]", "um array");
  return make_array_view(*this, jsonarray->shared_document(), *n);
}

QUORIN_CLASS(nv_json_node, platform::rt::Object) {
  c.function("tojson", &nv_json_node::tojson, {});
}

QUORIN_CLASS(nv_json_obj, platform::rt::Object) {
  c.property("jsonobj", &nv_json_obj::jsonobj);
  c.function("decode", &nv_json_obj::decode, {"as_json"});
  c.function("getvalue", &nv_json_obj::getvalue, {"as_fullqualifiedname"});
  c.function("getnestedobject", &nv_json_obj::getnestedobject, {"as_fullqualifiedname"});
  c.function("getnestedarray", &nv_json_obj::getnestedarray, {"as_fullqualifiedname"});
  c.function("setobject", &nv_json_obj::setobject, {"ao_obj"});
}

QUORIN_CLASS(nv_json_array, platform::rt::Object) {
  c.property("jsonarray", &nv_json_array::jsonarray);
  c.function("setarray", &nv_json_array::setarray, {"ao_array"});
  c.function("length", &nv_json_array::length, {});
  c.function("getvalue", &nv_json_array::getvalue, {"al_idx"});
  c.function("getnestedobject", &nv_json_array::getnestedobject, {"al_idx"});
  c.function("getnestedarray", &nv_json_array::getnestedarray, {"al_idx"});
}

}  // namespace quorin
