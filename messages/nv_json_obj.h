// The views of a decoded JSON text: nv_json_obj (an object, or the top-level value of a text) and
// nv_json_array (an array), which fetch values by path (json_text.h gives the syntax) or by index,
// and nv_json_node, the handle of one node of the tree that getvalue gives for an object or an
// array and that setobject / setarray take. Views and handles share the tree, which lives as long
// as any of them. Not the parser itself (json_text.h) nor the encoders (nv_json.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "messages/json_text.h"
#include "platform/runtime/classdef.h"
#include "platform/runtime/object.h"
#include "platform/runtime/value.h"

namespace quorin {

class nv_json_obj;
class nv_json_array;

class nv_json_node : public platform::rt::Object {
  QUORIN_DECLARE_CLASS(nv_json_node)

 public:
  nv_json_node() = default;
  nv_json_node(std::shared_ptr<const json::Document> doc, const json::Node* node)
      : doc_(std::move(doc)), node_(node) {}

  const json::Document* document() const { return doc_.get(); }
  const std::shared_ptr<const json::Document>& shared_document() const { return doc_; }
  // Null for a handle made empty.
  const json::Node* node() const { return node_; }
  // The node as compact JSON text ("" for an empty handle).
  std::string tojson() const;

 private:
  std::shared_ptr<const json::Document> doc_;
  const json::Node* node_ = nullptr;
};

// The runtime value of a node: a string, a number (a long for a whole number within 32 bits, an
// exact Decimal for one of at most 28 digits, else a double), a boolean, null, or for an object or
// an array an nv_json_node handle. `owner` gives a handle its session.
platform::rt::Value json_value(const platform::rt::Object& owner,
                               const std::shared_ptr<const json::Document>& doc,
                               const json::Node& node);

class nv_json_obj : public platform::rt::Object {
  QUORIN_DECLARE_CLASS(nv_json_obj)

 public:
  // The root of the view; null until a text is decoded or a node set.
  std::shared_ptr<nv_json_node> jsonobj;

  // Parses the text and makes its top-level value (an object or an array) the root. Throws
  // RuntimeError for a text that is no JSON object or array; the view is then left as it was.
  void decode(const std::string& as_json);
  // The value at the path from the root; null for an absent member or an index out of range.
  // Throws RuntimeError for a bad path, a step below null or an absent value, or a view without a
  // root.
  platform::rt::Value getvalue(const std::string& as_fullqualifiedname) const;
  // A new view of the object (array) at the path; throws RuntimeError when the value there is
  // anything else.
  std::shared_ptr<nv_json_obj> getnestedobject(const std::string& as_fullqualifiedname) const;
  std::shared_ptr<nv_json_array> getnestedarray(const std::string& as_fullqualifiedname) const;
  void setobject(const std::shared_ptr<nv_json_node>& ao_obj) { jsonobj = ao_obj; }

 private:
  json::Found find(const std::string& path) const;
};

class nv_json_array : public platform::rt::Object {
  QUORIN_DECLARE_CLASS(nv_json_array)

 public:
  std::shared_ptr<nv_json_node> jsonarray;

  void setarray(const std::shared_ptr<nv_json_node>& ao_array) { jsonarray = ao_array; }
  // The number of elements. Throws RuntimeError when the root is missing or no array.
  std::int32_t length() const;
  // The element at the zero-based index; null outside 0 .. length - 1.
  platform::rt::Value getvalue(std::int32_t al_idx) const;
  // New views of the object (array) at the index; RuntimeError when the element is anything else.
  std::shared_ptr<nv_json_obj> getnestedobject(std::int32_t al_idx) const;
  std::shared_ptr<nv_json_array> getnestedarray(std::int32_t al_idx) const;

 private:
  const json::Node& array() const;
  const json::Node* element(std::int32_t idx) const;
};

// New views over a node of a tree, made in the session of `owner` when it has one.
std::shared_ptr<nv_json_obj> make_object_view(const platform::rt::Object& owner,
                                              std::shared_ptr<const json::Document> doc,
                                              const json::Node& node);
std::shared_ptr<nv_json_array> make_array_view(const platform::rt::Object& owner,
                                               std::shared_ptr<const json::Document> doc,
                                               const json::Node& node);

}  // namespace quorin
