// The JSON text layer: escaper, number check, strict parser, compact writer, paths and lookup
// (json_text.h).
#include "messages/json_text.h"

#include <cstring>
#include <limits>

#include "platform/runtime/strings.h"

namespace quorin::json {

namespace {

constexpr char hex_digits[] = "0123456789abcdef";

// Bytes that may be copied as they are: printable ASCII other than '"' and '\\'.
constexpr bool plain_ascii(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void append_escaped(std::string& out, std::string_view text) {
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    // The long runs of plain characters are copied in one go.
    std::size_t run = i;
    while (run < n && plain_ascii(static_cast<unsigned char>(text[run]))) ++run;
    if (run > i) {
      out.append(text.data() + i, run - i);
      i = run;
      if (i == n) break;
    }
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const platform::rt::Utf8Char ch = platform::rt::utf8_decode(text, i);
      if (ch.valid)
        out.append(text.data() + i, ch.size);
      else
        out += "\xEF\xBF\xBD";  // U+FFFD
      i += ch.size;
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default: {
        const char esc[6] = {'\\', 'u', '0', '0', hex_digits[c >> 4], hex_digits[c & 0xF]};
        out.append(esc, 6);
      }
    }
    ++i;
  }
}

void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  append_escaped(out, text);
  out += '"';
}

bool is_number(std::string_view t) {
  std::size_t i = 0;
  const std::size_t n = t.size();
  if (i < n && t[i] == '-') ++i;
  if (i >= n) return false;
  if (t[i] == '0') {
    ++i;
  } else if (t[i] >= '1' && t[i] <= '9') {
    while (i < n && is_digit(t[i])) ++i;
  } else {
    return false;
  }
  if (i < n && t[i] == '.') {
    ++i;
    if (i >= n || !is_digit(t[i])) return false;
    while (i < n && is_digit(t[i])) ++i;
  }
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
    if (i >= n || !is_digit(t[i])) return false;
    while (i < n && is_digit(t[i])) ++i;
  }
  return i == n;
}

// ---- the parser ---------------------------------------------------------------------------

// Recursive descent over the document's own copy of the text. Children are gathered on a scratch
// stack and moved into the document's node array when their container closes, so the children of
// every container lie side by side.
class Document::Parser {
 public:
  Parser(Document& doc, std::size_t depth_limit)
      : doc_(doc), s_(doc.text_), depth_limit_(depth_limit) {}

  void run(bool any_top_level) {
    skip_ws();
    if (pos_ >= s_.size()) fail("texto vazio: esperava um objeto ou um array");
    if (!any_top_level && s_[pos_] != '{' && s_[pos_] != '[')
      fail("o valor de topo deve ser um objeto ou um array");
    parse_value(0);
    skip_ws();
    if (pos_ != s_.size()) fail("texto depois do fim do valor");
    doc_.nodes_.push_back(scratch_.back());
    doc_.root_ = static_cast<std::uint32_t>(doc_.nodes_.size() - 1);
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    throw ParseError("JSON inválido na posição " + std::to_string(pos_) + ": " + what, pos_);
  }

  void skip_ws() {
    while (pos_ < s_.size()) {
      const char c = s_[pos_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++pos_;
    }
  }

  void literal(std::string_view word, Type type) {
    if (s_.compare(pos_, word.size(), word) != 0) fail("valor inesperado");
    pos_ += word.size();
    Node n;
    n.type = type;
    scratch_.push_back(n);
  }

  void parse_value(std::size_t depth) {
    if (pos_ >= s_.size()) fail("fim do texto: esperava um valor");
    switch (s_[pos_]) {
      case '{': return parse_object(depth + 1);
      case '[': return parse_array(depth + 1);
      case '"': {
        Node n;
        n.type = Type::String;
        n.text = parse_string();
        scratch_.push_back(n);
        return;
      }
      case 't': return literal("true", Type::True);
      case 'f': return literal("false", Type::False);
      case 'n': return literal("null", Type::Null);
      default:
        if (s_[pos_] == '-' || is_digit(s_[pos_])) return parse_number();
        fail("valor inesperado");
    }
  }

  void parse_number() {
    const std::size_t start = pos_;
    if (s_[pos_] == '-') ++pos_;
    if (pos_ >= s_.size() || !is_digit(s_[pos_])) fail("número sem dígitos");
    if (s_[pos_] == '0') {
      ++pos_;
      if (pos_ < s_.size() && is_digit(s_[pos_])) fail("número com zero à esquerda");
    } else {
      while (pos_ < s_.size() && is_digit(s_[pos_])) ++pos_;
    }
    if (pos_ < s_.size() && s_[pos_] == '.') {
      ++pos_;
      if (pos_ >= s_.size() || !is_digit(s_[pos_])) fail("número sem dígitos depois do ponto");
      while (pos_ < s_.size() && is_digit(s_[pos_])) ++pos_;
    }
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
      if (pos_ >= s_.size() || !is_digit(s_[pos_])) fail("expoente sem dígitos");
      while (pos_ < s_.size() && is_digit(s_[pos_])) ++pos_;
    }
    Node n;
    n.type = Type::Number;
    n.text = s_.substr(start, pos_ - start);
    scratch_.push_back(n);
  }

  unsigned hex4() {
    if (s_.size() - pos_ < 4) fail("escape \\u incompleto");
    unsigned v = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = s_[pos_++];
      v <<= 4;
      if (c >= '0' && c <= '9') v |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f') v |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v |= static_cast<unsigned>(c - 'A' + 10);
      else { --pos_; fail("escape \\u com dígito inválido"); }
    }
    return v;
  }

  // The string at pos_ (which is the opening quote); pos_ ends after the closing quote. A string
  // without escapes is a view into the text, any other one is decoded into the document.
  std::string_view parse_string() {
    ++pos_;
    const std::size_t start = pos_;
    const std::size_t n = s_.size();
    while (true) {
      while (pos_ < n && plain_ascii(static_cast<unsigned char>(s_[pos_]))) ++pos_;
      if (pos_ >= n) fail("string sem fim");
      const unsigned char c = static_cast<unsigned char>(s_[pos_]);
      if (c == '"') {
        std::string_view out = s_.substr(start, pos_ - start);
        ++pos_;
        return out;
      }
      if (c == '\\') break;
      if (c < 0x20) fail("caractere de controle dentro de uma string");
      const platform::rt::Utf8Char ch = platform::rt::utf8_decode(s_, pos_);
      if (!ch.valid) fail("UTF-8 inválido");
      pos_ += ch.size;
    }
    // An escape: copy what came before, then decode the rest.
    char* const base = doc_.decoded_.get() + decoded_used_;
    char* out = base;
    std::memcpy(out, s_.data() + start, pos_ - start);
    out += pos_ - start;
    while (true) {
      if (pos_ >= n) fail("string sem fim");
      const unsigned char c = static_cast<unsigned char>(s_[pos_]);
      if (c == '"') {
        ++pos_;
        break;
      }
      if (c == '\\') {
        ++pos_;
        if (pos_ >= n) fail("string sem fim");
        const char e = s_[pos_++];
        switch (e) {
          case '"': *out++ = '"'; break;
          case '\\': *out++ = '\\'; break;
          case '/': *out++ = '/'; break;
          case 'b': *out++ = '\b'; break;
          case 'f': *out++ = '\f'; break;
          case 'n': *out++ = '\n'; break;
          case 'r': *out++ = '\r'; break;
          case 't': *out++ = '\t'; break;
          case 'u': {
            std::uint32_t cp = hex4();
            if (cp >= 0xD800 && cp <= 0xDBFF) {
              if (s_.size() - pos_ < 2 || s_[pos_] != '\\' || s_[pos_ + 1] != 'u')
                fail("metade de um par substituto (\\u) sem a outra");
              pos_ += 2;
              const std::uint32_t lo = hex4();
              if (lo < 0xDC00 || lo > 0xDFFF) fail("metade de um par substituto (\\u) sem a outra");
              cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
            } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
              fail("metade de um par substituto (\\u) sem a outra");
            }
            std::string tmp;
            platform::rt::utf8_append(tmp, cp);
            std::memcpy(out, tmp.data(), tmp.size());
            out += tmp.size();
            break;
          }
          default:
            --pos_;
            fail("escape inválido");
        }
        continue;
      }
      if (c < 0x20) fail("caractere de controle dentro de uma string");
      if (c < 0x80) {
        *out++ = static_cast<char>(c);
        ++pos_;
        continue;
      }
      const platform::rt::Utf8Char ch = platform::rt::utf8_decode(s_, pos_);
      if (!ch.valid) fail("UTF-8 inválido");
      std::memcpy(out, s_.data() + pos_, ch.size);
      out += ch.size;
      pos_ += ch.size;
    }
    const std::size_t len = static_cast<std::size_t>(out - base);
    decoded_used_ += len;
    return {base, len};
  }

  void enter(std::size_t depth) {
    if (depth > depth_limit_)
      fail("aninhamento de mais de " + std::to_string(depth_limit_) + " níveis");
  }

  // Moves the children gathered since `mark` into the document; the container's range.
  void close(Node& container, std::size_t mark) {
    const std::size_t count = scratch_.size() - mark;
    if (doc_.nodes_.size() + count > std::numeric_limits<std::uint32_t>::max())
      fail("documento grande demais");
    container.first = static_cast<std::uint32_t>(doc_.nodes_.size());
    container.count = static_cast<std::uint32_t>(count);
    doc_.nodes_.insert(doc_.nodes_.end(), scratch_.begin() + static_cast<std::ptrdiff_t>(mark),
                       scratch_.end());
    scratch_.resize(mark);
  }

  void parse_array(std::size_t depth) {
    enter(depth);
    ++pos_;
    const std::size_t mark = scratch_.size();
    skip_ws();
    if (pos_ < s_.size() && s_[pos_] == ']') {
      ++pos_;
    } else {
      while (true) {
        skip_ws();
        parse_value(depth);
        skip_ws();
        if (pos_ >= s_.size()) fail("array sem fim");
        if (s_[pos_] == ',') {
          ++pos_;
          continue;
        }
        if (s_[pos_] == ']') {
          ++pos_;
          break;
        }
        fail("esperava ',' ou ']'");
      }
    }
    Node a;
    a.type = Type::Array;
    close(a, mark);
    scratch_.push_back(a);
  }

  void parse_object(std::size_t depth) {
    enter(depth);
    ++pos_;
    const std::size_t mark = scratch_.size();
    skip_ws();
    if (pos_ < s_.size() && s_[pos_] == '}') {
      ++pos_;
    } else {
      while (true) {
        skip_ws();
        if (pos_ >= s_.size() || s_[pos_] != '"') fail("esperava o nome de um membro entre aspas");
        const std::string_view key = parse_string();
        skip_ws();
        if (pos_ >= s_.size() || s_[pos_] != ':') fail("esperava ':'");
        ++pos_;
        skip_ws();
        parse_value(depth);
        scratch_.back().key = key;
        skip_ws();
        if (pos_ >= s_.size()) fail("objeto sem fim");
        if (s_[pos_] == ',') {
          ++pos_;
          continue;
        }
        if (s_[pos_] == '}') {
          ++pos_;
          break;
        }
        fail("esperava ',' ou '}'");
      }
    }
    Node o;
    o.type = Type::Object;
    close(o, mark);
    if (o.count > index_threshold) {
      auto& index = doc_.indexes_[o.first];
      for (std::uint32_t k = 0; k < o.count; ++k)
        index.insert_or_assign(doc_.nodes_[o.first + k].key, o.first + k);
    }
    scratch_.push_back(o);
  }

  static constexpr std::uint32_t index_threshold = 8;

  Document& doc_;
  std::string_view s_;
  std::size_t depth_limit_;
  std::size_t pos_ = 0;
  std::size_t decoded_used_ = 0;
  std::vector<Node> scratch_;
};

std::shared_ptr<const Document> Document::parse(std::string_view text, bool any_top_level,
                                                std::size_t depth_limit) {
  if (text.size() >= std::numeric_limits<std::uint32_t>::max())
    throw ParseError("JSON inválido: texto grande demais", 0);
  std::shared_ptr<Document> doc(new Document());
  doc->text_.assign(text);
  doc->decoded_ = std::make_unique_for_overwrite<char[]>(text.size() + 1);
  doc->nodes_.reserve(text.size() / 16 + 1);
  Parser(*doc, depth_limit).run(any_top_level);
  return doc;
}

const Node* Document::member(const Node& object, std::string_view name) const {
  if (object.type != Type::Object || object.count == 0) return nullptr;
  if (auto it = indexes_.find(object.first); it != indexes_.end()) {
    auto m = it->second.find(name);
    return m == it->second.end() ? nullptr : &nodes_[m->second];
  }
  for (std::uint32_t k = object.count; k-- > 0;) {
    const Node& n = nodes_[object.first + k];
    if (n.key == name) return &n;
  }
  return nullptr;
}

void write(const Document& doc, const Node& node, std::string& out) {
  switch (node.type) {
    case Type::Null: out += "null"; return;
    case Type::False: out += "false"; return;
    case Type::True: out += "true"; return;
    case Type::Number: out += node.text; return;
    case Type::String: append_quoted(out, node.text); return;
    case Type::Array: {
      out += '[';
      bool first = true;
      for (const Node& c : doc.children(node)) {
        if (!first) out += ',';
        first = false;
        write(doc, c, out);
      }
      out += ']';
      return;
    }
    case Type::Object: {
      out += '{';
      bool first = true;
      for (const Node& c : doc.children(node)) {
        if (!first) out += ',';
        first = false;
        append_quoted(out, c.key);
        out += ':';
        write(doc, c, out);
      }
      out += '}';
      return;
    }
  }
}

// ---- paths --------------------------------------------------------------------------------

namespace {

bool ident_start(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' || c >= 0x80;
}
bool ident_char(unsigned char c) { return ident_start(c) || is_digit(static_cast<char>(c)); }

[[noreturn]] void path_fail(std::string_view path, std::size_t at, const std::string& what) {
  throw PathError("caminho JSON inválido '" + std::string(path) + "' na posição " +
                  std::to_string(at + 1) + ": " + what);
}

std::string read_identifier(std::string_view path, std::size_t& i) {
  const std::size_t start = i;
  if (i >= path.size() || !ident_start(static_cast<unsigned char>(path[i])))
    path_fail(path, i, "esperava o nome de um membro");
  while (i < path.size() && ident_char(static_cast<unsigned char>(path[i]))) {
    if (static_cast<unsigned char>(path[i]) >= 0x80) {
      const platform::rt::Utf8Char ch = platform::rt::utf8_decode(path, i);
      if (!ch.valid) path_fail(path, i, "UTF-8 inválido");
      i += ch.size;
    } else {
      ++i;
    }
  }
  return std::string(path.substr(start, i - start));
}

}  // namespace

std::vector<PathStep> parse_path(std::string_view path) {
  if (path.empty()) throw PathError("caminho JSON vazio");
  std::vector<PathStep> steps;
  std::size_t i = 0;
  steps.push_back(PathStep{false, read_identifier(path, i), 0});
  while (i < path.size()) {
    const char c = path[i];
    if (c == '.') {
      ++i;
      steps.push_back(PathStep{false, read_identifier(path, i), 0});
    } else if (c == '[') {
      ++i;
      if (i >= path.size()) path_fail(path, i, "colchete sem fim");
      PathStep step;
      if (path[i] == '\'' || path[i] == '"') {
        const char quote = path[i++];
        while (true) {
          if (i >= path.size()) path_fail(path, i, "nome entre aspas sem fim");
          if (path[i] == quote) break;
          if (path[i] == '\\') {
            ++i;
            if (i >= path.size()) path_fail(path, i, "nome entre aspas sem fim");
          }
          step.name += path[i++];
        }
        ++i;
      } else if (is_digit(path[i])) {
        step.index = true;
        while (i < path.size() && is_digit(path[i])) {
          const std::uint64_t d = static_cast<std::uint64_t>(path[i] - '0');
          const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
          step.position = step.position > (max - d) / 10 ? max : step.position * 10 + d;
          step.name += path[i++];
        }
      } else {
        path_fail(path, i, "esperava um índice ou um nome entre aspas");
      }
      if (i >= path.size() || path[i] != ']') path_fail(path, i, "esperava ']'");
      ++i;
      steps.push_back(std::move(step));
    } else {
      path_fail(path, i, "esperava '.' ou '['");
    }
  }
  return steps;
}

namespace {

std::int64_t characters(std::string_view s) {
  std::int64_t n = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

Found lookup(const Document& doc, const Node& start, std::span<const PathStep> steps) {
  Found cur{&start, std::nullopt};
  bool below_scalar = false;  // a step went below a string, number, boolean or length
  for (const PathStep& step : steps) {
    if (below_scalar) continue;
    if (cur.length) {
      cur = Found{};
      below_scalar = true;
      continue;
    }
    if (!cur.node || cur.node->type == Type::Null)
      throw LookupError("caminho JSON: o passo '" + step.name + "' vem depois de um valor " +
                        (cur.node ? "nulo" : "ausente"));
    const Node& n = *cur.node;
    switch (n.type) {
      case Type::Object:
        cur = Found{doc.member(n, step.name), std::nullopt};
        break;
      case Type::Array:
        if (step.index)
          cur = Found{step.position < n.count ? &doc.children(n)[step.position] : nullptr, std::nullopt};
        else if (step.name == "length")
          cur = Found{nullptr, static_cast<std::int64_t>(n.count)};
        else
          cur = Found{};
        break;
      case Type::String:
        if (!step.index && step.name == "length") {
          cur = Found{nullptr, characters(n.text)};
        } else {
          cur = Found{};
          below_scalar = true;
        }
        break;
      default:  // number, true, false
        cur = Found{};
        below_scalar = true;
    }
  }
  return cur;
}

}  // namespace quorin::json
