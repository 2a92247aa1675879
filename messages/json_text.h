// The JSON text layer under nv_json and its views: the string escaper every encoder writes with,
// the number check, a strict RFC 8259 parser into a read-only tree, the path syntax of the views
// and the lookup along a path. Plain C++ with no runtime objects, so that the fuzzer builds it on
// its own. Not here: reading DataStore items (nv_json_datatype.h) or runtime values (nv_json_obj.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quorin::json {

// ---- writing ------------------------------------------------------------------------------

// Appends `text` escaped for the inside of a JSON string (no quotes): double quote and backslash
// get a backslash, CR, LF and tab become \r, \n and \t, every other character below U+0020 becomes
// \u00xx, and a byte that starts no well-formed UTF-8 sequence becomes U+FFFD, so the output is
// always valid JSON text. Everything else, the solidus and non-ASCII letters included, is copied.
void append_escaped(std::string& out, std::string_view text);
// The same between double quotes.
void append_quoted(std::string& out, std::string_view text);
// Whether `text` is a number as RFC 8259 writes one (-?int frac? exp?).
bool is_number(std::string_view text);

// ---- the tree -----------------------------------------------------------------------------

enum class Type : std::uint8_t { Null, False, True, Number, String, Array, Object };

struct Node {
  Type type = Type::Null;
  std::uint32_t first = 0;  // Array / Object: index of the first child in the document
  std::uint32_t count = 0;  // Array / Object: number of children (members as written)
  std::string_view text;    // String: the decoded text; Number: the number as written
  std::string_view key;     // a member of an object: its decoded name
};

// A failed parse: what was wrong and at which byte offset of the text.
class ParseError : public std::runtime_error {
 public:
  ParseError(const std::string& what, std::size_t offset)
      : std::runtime_error(what), offset_(offset) {}
  std::size_t offset() const { return offset_; }

 private:
  std::size_t offset_;
};

// Containers nested deeper than this are refused, so that no input can exhaust the stack.
inline constexpr std::size_t max_depth = 512;

// A parsed text. Constant once made; nodes and texts live as long as the document.
class Document {
 public:
  // Parses one JSON text (RFC 8259): whitespace is space, tab, LF and CR only; strings must be
  // valid UTF-8 without raw control characters; escapes are the eight of the RFC and \uXXXX (a
  // surrogate only as a pair); numbers as the RFC writes them. Refused with ParseError: anything
  // else (comments, single quotes, trailing commas, NaN, a byte order mark, text after the
  // value), nesting deeper than `depth_limit`, and, unless `any_top_level`, a top-level value that
  // is neither an object nor an array.
  static std::shared_ptr<const Document> parse(std::string_view text, bool any_top_level = false,
                                               std::size_t depth_limit = max_depth);

  const Node& root() const { return nodes_[root_]; }
  std::span<const Node> children(const Node& container) const {
    return {nodes_.data() + container.first, container.count};
  }
  // The member of that name; when the name appears more than once, the last one. Null when the
  // object has none or the node is no object.
  const Node* member(const Node& object, std::string_view name) const;

  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

 private:
  Document() = default;
  class Parser;
  friend class Parser;

  std::string text_;     // the input; undecoded strings and numbers are views into it
  std::unique_ptr<char[]> decoded_;  // as long as the input: a decoded string is never longer
  std::vector<Node> nodes_;
  std::uint32_t root_ = 0;
  // Objects with many members, by the index of their first member: name to the last member.
  std::unordered_map<std::uint32_t, std::unordered_map<std::string_view, std::uint32_t>> indexes_;
};

// Writes a node as compact JSON (members in their order, duplicates kept), numbers as written.
void write(const Document& doc, const Node& node, std::string& out);

// ---- paths --------------------------------------------------------------------------------

// One step of a path: a member name (after a point, at the start, or quoted in brackets) or an
// index in brackets (its digits are also the name it has on an object).
struct PathStep {
  bool index = false;
  std::string name;              // the member name, or the index's digits as written
  std::uint64_t position = 0;    // the index (saturated at UINT64_MAX)
  bool operator==(const PathStep&) const = default;
};

// A path that breaks the syntax: the message says where.
class PathError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads a path: an identifier (letters, digits, "_" and "$", not starting with a digit; any
// non-ASCII character counts as a letter), then any number of ".identifier", "[digits]",
// "['name']" or "[\"name\"]" steps (inside quotes a backslash takes the next character as it is).
// No blanks. The empty path is refused.
std::vector<PathStep> parse_path(std::string_view path);

// What a lookup reaches: a node, nothing (an absent member, an index out of range, a step below a
// string, number or boolean), or the length an array or a string answers to "length".
struct Found {
  const Node* node = nullptr;           // null: absent, or `length` holds the answer
  std::optional<std::int64_t> length;
};

// A step below null or below nothing.
class LookupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Follows the steps from `start`. An object takes a step as the name of a member (an object's own
// "length" is a member like any other); an array takes an index, answers "length" with its
// number of elements and anything else with nothing; a string answers "length" with its number
// of characters; below a string, number, boolean or length every further step reaches nothing.
// A step from null, or from a member or element that is not there, throws LookupError.
Found lookup(const Document& doc, const Node& start, std::span<const PathStep> steps);

}  // namespace quorin::json
