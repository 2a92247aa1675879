// The DataWindow expression language: lexer, parser to a node table, and the evaluator.
// Column names are resolved when the text is compiled, so evaluation only indexes rows.
#include "platform/dw/expression.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <set>

#include "platform/dw/format.h"
#include "platform/dw/syntax.h"
#include "platform/runtime/strings.h"

namespace platform::dw {

rt::Value ExpressionContext::computed_value(long, int) const { return {}; }
std::string ExpressionContext::describe(std::string_view) const { return "!"; }
rt::DateTime ExpressionContext::now() const { return rt::SystemClock().now(); }
rt::Value ExpressionContext::argument_value(int) const { return {}; }
long ExpressionContext::profile_int(std::string_view, std::string_view, std::string_view,
                                    long default_value) const {
  return default_value;
}

namespace {

// ---- values during evaluation -------------------------------------------------------------

enum class T : std::uint8_t { Null, Num, Str, Bool, Date, Time, DateTime };

// A value during evaluation. Texts read from a row are borrowed (no copy per row).
struct Val {
  T t = T::Null;
  rt::Kind null_kind = rt::Kind::Any;
  bool b = false;
  rt::Decimal n;
  rt::Date d;
  rt::Time tm;
  // A text borrowed from where it is kept (a row's storage, a constant) while `borrowed`;
  // else the text is `s`.
  std::string_view bv;
  bool borrowed = false;
  std::string s;

  std::string_view str() const { return borrowed ? bv : std::string_view(s); }
  void borrow(std::string_view text) {
    bv = text;
    borrowed = true;
  }
  // Makes the text its own (for values that outlive what they borrow from).
  void own() {
    if (!borrowed) return;
    s.assign(bv.data(), bv.size());
    borrowed = false;
  }
  bool null() const { return t == T::Null; }

  static Val num(rt::Decimal v) { Val x; x.t = T::Num; x.n = v; return x; }
  static Val text(std::string v) { Val x; x.t = T::Str; x.s = std::move(v); return x; }
  static Val boolean(bool v) { Val x; x.t = T::Bool; x.b = v; return x; }
  static Val date(rt::Date v) { Val x; x.t = T::Date; x.d = v; return x; }
  static Val time(rt::Time v) { Val x; x.t = T::Time; x.tm = v; return x; }
  static Val datetime(rt::DateTime v) {
    Val x; x.t = T::DateTime; x.d = v.date; x.tm = v.time; return x;
  }
  static Val nul(rt::Kind k = rt::Kind::Any) { Val x; x.null_kind = k; return x; }
  rt::DateTime dt() const { return {d, tm}; }
};

const char* type_name(T t) {
  switch (t) {
    case T::Null: return "null";
    case T::Num: return "number";
    case T::Str: return "string";
    case T::Bool: return "boolean";
    case T::Date: return "date";
    case T::Time: return "time";
    case T::DateTime: return "datetime";
  }
  return "?";
}

[[noreturn]] void fail(const std::string& text) { throw ExpressionError(text); }

Val from_value(const rt::Value& v) {
  using S = rt::Value::Storage;
  const S& st = v.storage();
  switch (st.index()) {
    case 0: return Val::nul(v.kind());
    case 1: return Val::num(rt::Decimal(std::get<std::int16_t>(st)));
    case 2: return Val::num(rt::Decimal(std::get<std::int32_t>(st)));
    case 3: return Val::num(rt::Decimal(static_cast<std::int64_t>(std::get<std::uint32_t>(st))));
    case 4: return Val::num(rt::Decimal(std::get<std::int64_t>(st)));
    case 5: return Val::num(rt::Decimal::from_double(std::get<float>(st)));
    case 6: return Val::num(rt::Decimal::from_double(std::get<double>(st)));
    case 7: return Val::boolean(std::get<bool>(st));
    case 8: {
      Val x;
      x.t = T::Str;
      x.borrow(std::get<std::string>(st));
      return x;
    }
    case 10: return Val::num(std::get<rt::Decimal>(st));
    case 11: return Val::date(std::get<rt::Date>(st));
    case 12: return Val::time(std::get<rt::Time>(st));
    case 13: return Val::datetime(std::get<rt::DateTime>(st));
    default: fail("A value of kind " + std::string(rt::kind_name(v.kind())) +
                  " cannot be used in an expression");
  }
}

// A stored item of a DataStore's row (its text borrowed from the row's storage).
Val from_item(const ItemView& v) {
  if (v.is_null()) return Val::nul(v.kind());
  switch (v.kind()) {
    case rt::Kind::Integer: return Val::num(rt::Decimal(v.as_integer()));
    case rt::Kind::Long: return Val::num(rt::Decimal(v.as_long()));
    case rt::Kind::ULong: return Val::num(rt::Decimal(static_cast<std::int64_t>(v.as_ulong())));
    case rt::Kind::LongLong: return Val::num(rt::Decimal(v.as_longlong()));
    case rt::Kind::Real: return Val::num(rt::Decimal::from_double(v.as_real()));
    case rt::Kind::Double: return Val::num(rt::Decimal::from_double(v.as_double()));
    case rt::Kind::Boolean: return Val::boolean(v.as_boolean());
    case rt::Kind::String: {
      Val x;
      x.t = T::Str;
      x.borrow(v.text());
      return x;
    }
    case rt::Kind::Decimal: return Val::num(v.as_decimal());
    case rt::Kind::Date: return Val::date(v.as_date());
    case rt::Kind::Time: return Val::time(v.as_time());
    case rt::Kind::DateTime: return Val::datetime(v.as_datetime());
    default: fail("A value of kind " + std::string(rt::kind_name(v.kind())) +
                  " cannot be used in an expression");
  }
}

// Like from_value, but owning its text (for values that do not outlive the call).
Val from_temporary(const rt::Value& v) {
  Val x = from_value(v);
  x.own();
  return x;
}

rt::Value to_value(const Val& v) {
  switch (v.t) {
    case T::Null: return rt::Value::null(v.null_kind);
    case T::Num: return rt::Value::decimal(v.n);
    case T::Str: return rt::Value::string(std::string(v.str()));
    case T::Bool: return rt::Value::boolean(v.b);
    case T::Date: return rt::Value::date(v.d);
    case T::Time: return rt::Value::time(v.tm);
    case T::DateTime: return rt::Value::datetime(v.dt());
  }
  return {};
}

// ---- nodes --------------------------------------------------------------------------------

enum class Op : std::uint8_t {
  Const, Column, Computed, Argument, Neg, Not, Add, Sub, Mul, Div, Pow,
  Eq, Ne, Lt, Gt, Le, Ge, And, Or, Like, In, Between, Call, Aggregate,
  Case,         // kids: subject, condition, result, condition, result ... [, else]
  CaseSubject,  // the value of the innermost case() being tested
};

enum class Fn : std::uint8_t {
  If, IsNull, IsRowNew, IsRowModified, GetRow, CurrentRow, RowCount, Describe, String, Number,
  Long, Integer, Dec, Real, Double, Date, DateTime, Time, Today, Now, Year, Month, Day, Hour,
  Minute, Second, RelativeDate, DaysAfter, SecondsAfter, RelativeTime, DayNumber, DayName, Upper,
  Lower, Trim, LeftTrim, RightTrim, Left, Right, Mid, Pos, LastPos, Len, Replace, Fill, Space,
  Match, Abs, Round, Truncate, Mod, Max, Min, Int, Ceiling, Sign, Sqrt, Asc, Char, WordCap,
  IsNumber, IsDate, IsTime, Rgb, GetTheme, Page, PageCount, PageCountAcross, GetText, Bitmap,
  ProfileInt, LookUpDisplay,
};

// CumSum is cumulativeSum: the running total from the first row of the range to the row.
enum class Agg : std::uint8_t { Sum, Count, Avg, Max, Min, First, Last, CumSum };

struct FnInfo {
  const char* name;
  Fn fn;
  int min_args;
  int max_args;
};

constexpr FnInfo functions[] = {
    {"if", Fn::If, 3, 3},
    {"isnull", Fn::IsNull, 1, 1},
    {"isrownew", Fn::IsRowNew, 0, 0},
    {"isrowmodified", Fn::IsRowModified, 0, 0},
    {"getrow", Fn::GetRow, 0, 0},
    {"currentrow", Fn::CurrentRow, 0, 0},
    {"rowcount", Fn::RowCount, 0, 0},
    {"describe", Fn::Describe, 1, 1},
    {"string", Fn::String, 1, 2},
    {"number", Fn::Number, 1, 1},
    {"long", Fn::Long, 1, 1},
    {"integer", Fn::Integer, 1, 1},
    {"dec", Fn::Dec, 1, 1},
    {"real", Fn::Real, 1, 1},
    {"double", Fn::Double, 1, 1},
    {"date", Fn::Date, 1, 3},
    {"datetime", Fn::DateTime, 1, 2},
    {"time", Fn::Time, 1, 3},
    {"today", Fn::Today, 0, 0},
    {"now", Fn::Now, 0, 0},
    {"year", Fn::Year, 1, 1},
    {"month", Fn::Month, 1, 1},
    {"day", Fn::Day, 1, 1},
    {"hour", Fn::Hour, 1, 1},
    {"minute", Fn::Minute, 1, 1},
    {"second", Fn::Second, 1, 1},
    {"relativedate", Fn::RelativeDate, 2, 2},
    {"daysafter", Fn::DaysAfter, 2, 2},
    {"secondsafter", Fn::SecondsAfter, 2, 2},
    {"relativetime", Fn::RelativeTime, 2, 2},
    {"daynumber", Fn::DayNumber, 1, 1},
    {"dayname", Fn::DayName, 1, 1},
    {"upper", Fn::Upper, 1, 1},
    {"lower", Fn::Lower, 1, 1},
    {"trim", Fn::Trim, 1, 1},
    {"lefttrim", Fn::LeftTrim, 1, 1},
    {"righttrim", Fn::RightTrim, 1, 1},
    {"left", Fn::Left, 2, 2},
    {"right", Fn::Right, 2, 2},
    {"mid", Fn::Mid, 2, 3},
    {"pos", Fn::Pos, 2, 3},
    {"lastpos", Fn::LastPos, 2, 3},
    {"len", Fn::Len, 1, 1},
    {"replace", Fn::Replace, 4, 4},
    {"fill", Fn::Fill, 2, 2},
    {"space", Fn::Space, 1, 1},
    {"match", Fn::Match, 2, 2},
    {"abs", Fn::Abs, 1, 1},
    {"round", Fn::Round, 2, 2},
    {"truncate", Fn::Truncate, 2, 2},
    {"mod", Fn::Mod, 2, 2},
    {"max", Fn::Max, 2, 2},
    {"min", Fn::Min, 2, 2},
    {"int", Fn::Int, 1, 1},
    {"ceiling", Fn::Ceiling, 1, 1},
    {"sign", Fn::Sign, 1, 1},
    {"sqrt", Fn::Sqrt, 1, 1},
    {"asc", Fn::Asc, 1, 1},
    {"char", Fn::Char, 1, 1},
    {"wordcap", Fn::WordCap, 1, 1},
    {"isnumber", Fn::IsNumber, 1, 1},
    {"isdate", Fn::IsDate, 1, 1},
    {"istime", Fn::IsTime, 1, 1},
    {"rgb", Fn::Rgb, 3, 3},
    {"gettheme", Fn::GetTheme, 0, 0},
    {"page", Fn::Page, 0, 0},
    {"pagecount", Fn::PageCount, 0, 0},
    {"pagecountacross", Fn::PageCountAcross, 0, 0},
    {"gettext", Fn::GetText, 0, 0},
    {"lookupdisplay", Fn::LookUpDisplay, 1, 1},
    {"bitmap", Fn::Bitmap, 1, 1},
    {"profileint", Fn::ProfileInt, 4, 4},
};

struct Node {
  Op op = Op::Const;
  bool negate = false;  // not like / not in / not between
  Fn fn = Fn::If;
  Agg agg = Agg::Sum;
  bool distinct = false;
  int index = 0;        // column number, computed index, argument index, or group level (0 =
                        // all rows)
  long offset = 0;      // Column, Computed: the row relative to the one evaluated (name[-1])
  int depth = 1;
  T type = T::Null;     // the type known at compile time; Null: not known
  std::vector<int> kids;
  Val value;            // Const
};

}  // namespace

struct Expression::Program {
  std::string text;
  std::vector<Node> nodes;
  int root = 0;
  bool other_rows = false;
};

namespace {

T type_of_kind(rt::Kind k) {
  switch (k) {
    case rt::Kind::Integer: case rt::Kind::Long: case rt::Kind::ULong: case rt::Kind::LongLong:
    case rt::Kind::Real: case rt::Kind::Double: case rt::Kind::Decimal:
      return T::Num;
    case rt::Kind::String: return T::Str;
    case rt::Kind::Boolean: return T::Bool;
    case rt::Kind::Date: return T::Date;
    case rt::Kind::Time: return T::Time;
    case rt::Kind::DateTime: return T::DateTime;
    default: return T::Null;
  }
}

T result_type(Fn f) {
  switch (f) {
    case Fn::Describe: case Fn::String: case Fn::Upper: case Fn::Lower: case Fn::Trim:
    case Fn::LeftTrim: case Fn::RightTrim: case Fn::Left: case Fn::Right: case Fn::Mid:
    case Fn::Replace: case Fn::Fill: case Fn::Space: case Fn::Char: case Fn::WordCap:
    case Fn::DayName: case Fn::GetTheme: case Fn::GetText: case Fn::Bitmap: case Fn::LookUpDisplay:
      return T::Str;
    case Fn::IsNull: case Fn::IsRowNew: case Fn::IsRowModified: case Fn::Match: case Fn::IsNumber:
    case Fn::IsDate: case Fn::IsTime:
      return T::Bool;
    case Fn::Date: case Fn::RelativeDate: case Fn::Today: return T::Date;
    case Fn::Time: case Fn::RelativeTime: case Fn::Now: return T::Time;
    case Fn::DateTime: return T::DateTime;
    case Fn::If: case Fn::Max: case Fn::Min: return T::Null;  // from the arguments
    default: return T::Num;
  }
}

// ---- lexer --------------------------------------------------------------------------------

enum class Tok : std::uint8_t {
  End, Number, String, Date, Time, DateTime, Ident, ColNum, LParen, RParen, LBracket, RBracket,
  Comma,
  Plus, Minus, Star, Slash, Caret, Eq, Ne, Lt, Gt, Le, Ge,
};

struct Token {
  Tok kind = Tok::End;
  std::size_t pos = 0;  // 1-based character position, for messages
  std::string text;     // identifier, string contents, number text
  rt::DateTime dt;
};

bool ident_start(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
bool ident_char(unsigned char c) {
  return std::isalnum(c) || c == '_' || c == '$' || c == '#' || c == '%' || c >= 0x80;
}

class Lexer {
 public:
  explicit Lexer(std::string_view s) : s_(s) {}

  bool run(std::vector<Token>& out, std::string& error) {
    while (true) {
      if (!skip_blanks_and_comments(error)) return false;
      Token t;
      t.pos = i_ + 1;
      if (i_ >= s_.size()) {
        out.push_back(t);
        return true;
      }
      const char c = s_[i_];
      if (std::isdigit(static_cast<unsigned char>(c)) ||
          (c == '.' && i_ + 1 < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_ + 1])))) {
        if (!number(t, error)) return false;
      } else if (c == '\'' || c == '"') {
        if (!string(t, error)) return false;
      } else if (ident_start(static_cast<unsigned char>(c))) {
        std::size_t j = i_;
        while (j < s_.size() && ident_char(static_cast<unsigned char>(s_[j]))) ++j;
        t.kind = Tok::Ident;
        t.text = std::string(s_.substr(i_, j - i_));
        i_ = j;
      } else if (c == '#') {
        std::size_t j = i_ + 1;
        while (j < s_.size() && std::isdigit(static_cast<unsigned char>(s_[j]))) ++j;
        if (j == i_ + 1 || j - i_ > 6) {
          error = "Column number expected after '#' at position " + std::to_string(t.pos);
          return false;
        }
        t.kind = Tok::ColNum;
        t.text = std::string(s_.substr(i_ + 1, j - i_ - 1));
        i_ = j;
      } else {
        const std::string_view two = s_.substr(i_, 2);
        ++i_;
        switch (c) {
          case '(': t.kind = Tok::LParen; break;
          case ')': t.kind = Tok::RParen; break;
          case '[': t.kind = Tok::LBracket; break;
          case ']': t.kind = Tok::RBracket; break;
          case ',': t.kind = Tok::Comma; break;
          case '+': t.kind = Tok::Plus; break;
          case '-': t.kind = Tok::Minus; break;
          case '*': t.kind = Tok::Star; break;
          case '/': t.kind = Tok::Slash; break;
          case '^': t.kind = Tok::Caret; break;
          case '=': t.kind = Tok::Eq; break;
          case '<':
            if (two == "<>") { t.kind = Tok::Ne; ++i_; }
            else if (two == "<=") { t.kind = Tok::Le; ++i_; }
            else t.kind = Tok::Lt;
            break;
          case '>':
            if (two == ">=") { t.kind = Tok::Ge; ++i_; }
            else t.kind = Tok::Gt;
            break;
          case '!':
            if (two == "!=") { t.kind = Tok::Ne; ++i_; break; }
            [[fallthrough]];
          default:
            error = "Unexpected character '" + std::string(1, c) + "' at position " +
                    std::to_string(t.pos);
            return false;
        }
      }
      out.push_back(std::move(t));
    }
  }

 private:
  // Blanks and /* comments */ (which do not nest) between tokens.
  bool skip_blanks_and_comments(std::string& error) {
    while (i_ < s_.size()) {
      if (std::isspace(static_cast<unsigned char>(s_[i_]))) {
        ++i_;
      } else if (s_.substr(i_, 2) == "/*") {
        const std::size_t close = s_.find("*/", i_ + 2);
        if (close == std::string_view::npos) {
          error = "Unterminated comment starting at position " + std::to_string(i_ + 1);
          return false;
        }
        i_ = close + 2;
      } else {
        break;
      }
    }
    return true;
  }

  std::size_t digits_at(std::size_t j) const {
    std::size_t n = 0;
    while (j + n < s_.size() && std::isdigit(static_cast<unsigned char>(s_[j + n]))) ++n;
    return n;
  }
  int int_at(std::size_t j, std::size_t n) const {
    int v = 0;
    for (std::size_t k = 0; k < n; ++k) v = v * 10 + (s_[j + k] - '0');
    return v;
  }

  // hh:mm[:ss[.ffffff]] at j; its length, 0 when there is none.
  std::size_t time_at(std::size_t j, rt::Time& t) const {
    const std::size_t h = digits_at(j);
    if (h < 1 || h > 2 || j + h >= s_.size() || s_[j + h] != ':') return 0;
    std::size_t k = j + h + 1;
    if (digits_at(k) != 2) return 0;
    t = rt::Time{int_at(j, h), int_at(k, 2), 0, 0};
    k += 2;
    if (k < s_.size() && s_[k] == ':' && digits_at(k + 1) == 2) {
      t.second = int_at(k + 1, 2);
      k += 3;
      if (k < s_.size() && s_[k] == '.' && digits_at(k + 1) > 0) {
        const std::size_t f = digits_at(k + 1);
        int us = 0;
        for (std::size_t q = 0; q < 6; ++q) us = us * 10 + (q < f ? s_[k + 1 + q] - '0' : 0);
        t.microsecond = us;
        k += 1 + f;
      }
    }
    return k - j;
  }

  bool number(Token& t, std::string& error) {
    // Date literal yyyy-mm-dd, optionally followed by a time; a time literal hh:mm[:ss].
    if (digits_at(i_) == 4 && i_ + 4 < s_.size() && s_[i_ + 4] == '-') {
      const std::size_t m = digits_at(i_ + 5);
      if (m >= 1 && m <= 2 && i_ + 5 + m < s_.size() && s_[i_ + 5 + m] == '-') {
        const std::size_t d = digits_at(i_ + 6 + m);
        if (d >= 1 && d <= 2) {
          rt::Date date{int_at(i_, 4), int_at(i_ + 5, m), int_at(i_ + 6 + m, d)};
          if (!date.valid()) {
            error = "Invalid date at position " + std::to_string(t.pos);
            return false;
          }
          i_ += 6 + m + d;
          t.kind = Tok::Date;
          t.dt.date = date;
          std::size_t j = i_;
          while (j < s_.size() && s_[j] == ' ') ++j;
          rt::Time tm;
          if (j > i_ || (j < s_.size() && (s_[j] == 'T'))) {
            const std::size_t start = (j < s_.size() && s_[j] == 'T') ? j + 1 : j;
            if (const std::size_t n = time_at(start, tm); n > 0) {
              if (!tm.valid()) {
                error = "Invalid time at position " + std::to_string(start + 1);
                return false;
              }
              t.kind = Tok::DateTime;
              t.dt.time = tm;
              i_ = start + n;
            }
          }
          return true;
        }
      }
    }
    rt::Time tm;
    if (const std::size_t n = time_at(i_, tm); n > 0) {
      if (!tm.valid()) {
        error = "Invalid time at position " + std::to_string(t.pos);
        return false;
      }
      t.kind = Tok::Time;
      t.dt.time = tm;
      i_ += n;
      return true;
    }
    std::size_t j = i_ + digits_at(i_);
    if (j < s_.size() && s_[j] == '.') j += 1 + digits_at(j + 1);
    if (j < s_.size() && (s_[j] == 'e' || s_[j] == 'E')) {
      std::size_t k = j + 1;
      if (k < s_.size() && (s_[k] == '+' || s_[k] == '-')) ++k;
      if (digits_at(k) > 0) j = k + digits_at(k);
    }
    t.kind = Tok::Number;
    t.text = std::string(s_.substr(i_, j - i_));
    if (!rt::Decimal::parse(t.text)) {
      error = "Number out of range at position " + std::to_string(t.pos);
      return false;
    }
    i_ = j;
    return true;
  }

  bool string(Token& t, std::string& error) {
    const char quote = s_[i_++];
    std::string out;
    while (true) {
      if (i_ >= s_.size()) {
        error = "Unterminated string starting at position " + std::to_string(t.pos);
        return false;
      }
      const char c = s_[i_++];
      if (c == quote) break;
      if (c != '~') {
        out += c;
        continue;
      }
      if (i_ >= s_.size()) continue;  // a lone tilde at the end is dropped, then unterminated
      const char e = s_[i_++];
      switch (e) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'v': out += '\v'; break;
        case 'h': case 'H': {  // ~hXX
          int v = 0, n = 0;
          while (n < 2 && i_ < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[i_]))) {
            const char h = static_cast<char>(std::tolower(static_cast<unsigned char>(s_[i_++])));
            v = v * 16 + (h <= '9' ? h - '0' : h - 'a' + 10);
            ++n;
          }
          if (n == 0) out += e;
          else out += rt::char_of(static_cast<std::uint32_t>(v));
          break;
        }
        case 'o': case 'O': {  // ~oOOO
          int v = 0, n = 0;
          while (n < 3 && i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '7') {
            v = v * 8 + (s_[i_++] - '0');
            ++n;
          }
          if (n == 0) out += e;
          else out += rt::char_of(static_cast<std::uint32_t>(v));
          break;
        }
        default:
          if (std::isdigit(static_cast<unsigned char>(e))) {  // ~ddd, a decimal character code
            int v = e - '0', n = 1;
            while (n < 3 && i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) {
              v = v * 10 + (s_[i_++] - '0');
              ++n;
            }
            out += rt::char_of(static_cast<std::uint32_t>(v));
          } else {
            out += e;  // ~" ~' ~~ and any other character stand for themselves
          }
      }
    }
    t.kind = Tok::String;
    t.text = std::move(out);
    return true;
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

// ---- parser -------------------------------------------------------------------------------

bool is_arithmetic(Op op) {
  return op == Op::Add || op == Op::Sub || op == Op::Mul || op == Op::Div || op == Op::Pow;
}

struct CompileError {
  std::string text;
};

class Parser {
 public:
  Parser(const std::vector<Token>& toks, const ExpressionContext& ctx, Expression::Program& p)
      : toks_(toks), ctx_(ctx), p_(p) {}

  int parse() {
    const int root = parse_or();
    if (peek().kind != Tok::End) error_at(peek(), "Operator or end of expression expected");
    return root;
  }

 private:
  const Token& peek(std::size_t ahead = 0) const {
    return toks_[std::min(pos_ + ahead, toks_.size() - 1)];
  }
  const Token& next() {
    const Token& t = toks_[pos_];
    op_pos_ = t.pos;
    if (pos_ + 1 < toks_.size()) ++pos_;
    return t;
  }
  bool is_word(const Token& t, std::string_view w) const {
    return t.kind == Tok::Ident && iequals(t.text, w);
  }
  [[noreturn]] void error_at(const Token& t, const std::string& what) const {
    std::string near;
    if (t.kind == Tok::End) near = " at end of expression";
    else near = " at position " + std::to_string(t.pos);
    throw CompileError{what + near};
  }
  void expect(Tok k, const char* what) {
    if (peek().kind != k) error_at(peek(), std::string(what) + " expected");
    next();
  }

  struct DepthGuard {
    explicit DepthGuard(Parser& p) : p_(p) {
      if (++p_.depth_ > Expression::max_depth)
        p_.error_at(p_.peek(), "Expression nested too deeply");
    }
    ~DepthGuard() { --p_.depth_; }
    Parser& p_;
  };

  T type_at(int node) const { return p_.nodes[node].type; }
  [[noreturn]] void type_error(const std::string& what) const {
    throw CompileError{"Incompatible types: " + what + " near position " + std::to_string(op_pos_)};
  }
  void need_condition(int node) const {
    const T t = type_at(node);
    if (t != T::Null && t != T::Bool && t != T::Num)
      type_error(std::string("a ") + type_name(t) + " cannot be a condition");
  }
  void need_number(int node, const char* op) const {
    const T t = type_at(node);
    if (t != T::Null && t != T::Num)
      type_error(std::string(op) + " needs numbers, not a " + type_name(t));
  }
  void need_comparable(int a, int b) const {
    const T x = type_at(a), y = type_at(b);
    if (x == T::Null || y == T::Null || x == y) return;
    const auto dated = [](T t) { return t == T::Date || t == T::DateTime; };
    if (dated(x) && dated(y)) return;
    type_error(std::string("a ") + type_name(x) + " compared with a " + type_name(y));
  }
  // The type of a new node from its operands; refuses what can never be computed.
  T static_type(const Node& n) const {
    switch (n.op) {
      case Op::Const: return n.value.t;
      case Op::Column: {
        const auto k = ctx_.column_kind(n.index);
        return k ? type_of_kind(*k) : T::Null;
      }
      case Op::Argument: {
        const auto k = ctx_.argument_kind(n.index);
        return k ? type_of_kind(*k) : T::Null;
      }
      case Op::Neg: need_number(n.kids[0], "'-'"); return T::Num;
      case Op::Not: case Op::And: case Op::Or:
        for (int k : n.kids) need_condition(k);
        return T::Bool;
      case Op::Add: {
        const T x = type_at(n.kids[0]), y = type_at(n.kids[1]);
        if (x == T::Str || y == T::Str) {
          for (T t : {x, y})
            if (t == T::Bool) type_error(std::string("a ") + type_name(t) + " added to a string");
          return T::Str;
        }
        need_number(n.kids[0], "'+'");
        need_number(n.kids[1], "'+'");
        return x == T::Num && y == T::Num ? T::Num : T::Null;
      }
      case Op::Sub: case Op::Mul: case Op::Div: case Op::Pow:
        need_number(n.kids[0], "arithmetic");
        need_number(n.kids[1], "arithmetic");
        return T::Num;
      case Op::Eq: case Op::Ne: case Op::Lt: case Op::Gt: case Op::Le: case Op::Ge:
        need_comparable(n.kids[0], n.kids[1]);
        return T::Bool;
      case Op::Like:
        for (int k : n.kids)
          if (type_at(k) != T::Null && type_at(k) != T::Str)
            type_error(std::string("like needs strings, not a ") + type_name(type_at(k)));
        return T::Bool;
      case Op::In: case Op::Between:
        for (std::size_t k = 1; k < n.kids.size(); ++k) need_comparable(n.kids[0], n.kids[k]);
        return T::Bool;
      case Op::Call: {
        if (n.fn == Fn::If) need_condition(n.kids[0]);
        const T r = result_type(n.fn);
        if (r != T::Null) return r;
        const std::size_t first = n.fn == Fn::If ? 1 : 0;
        const T a = type_at(n.kids[first]), b = type_at(n.kids[first + 1]);
        return a == b ? a : T::Null;
      }
      case Op::Aggregate:
        if (n.agg == Agg::Sum || n.agg == Agg::Avg || n.agg == Agg::CumSum)
          need_number(n.kids[0], "sum and avg");
        return n.agg == Agg::Max || n.agg == Agg::Min || n.agg == Agg::First ||
                       n.agg == Agg::Last
                   ? type_at(n.kids[0])
                   : T::Num;
      default: return T::Null;
    }
  }

  int add(Node n) {
    n.type = static_type(n);
    // The depth is the evaluator's recursion: the left operand of an arithmetic operator that is
    // itself arithmetic is evaluated in the same frame (see ExpressionEvaluator::arithmetic), so
    // a long flat sum stays shallow.
    for (std::size_t k = 0; k < n.kids.size(); ++k) {
      const Node& kid = p_.nodes[n.kids[k]];
      const bool same_frame = k == 0 && is_arithmetic(n.op) && is_arithmetic(kid.op);
      n.depth = std::max(n.depth, kid.depth + (same_frame ? 0 : 1));
    }
    if (n.depth > 4 * Expression::max_depth) error_at(peek(), "Expression nested too deeply");
    p_.nodes.push_back(std::move(n));
    return static_cast<int>(p_.nodes.size() - 1);
  }
  int binary(Op op, int a, int b) {
    Node n;
    n.op = op;
    n.kids = {a, b};
    return add(std::move(n));
  }
  // And / Or chains become one node with many operands.
  int chain(Op op, int a, int b) {
    Node& left = p_.nodes[a];
    if (left.op == op) {
      need_condition(b);
      left.kids.push_back(b);
      left.depth = std::max(left.depth, p_.nodes[b].depth + 1);
      return a;
    }
    return binary(op, a, b);
  }

  int parse_or() {
    DepthGuard g(*this);
    int left = parse_and();
    while (is_word(peek(), "or")) {
      next();
      left = chain(Op::Or, left, parse_and());
    }
    return left;
  }
  int parse_and() {
    int left = parse_not();
    while (is_word(peek(), "and")) {
      next();
      left = chain(Op::And, left, parse_not());
    }
    return left;
  }
  int parse_not() {
    if (is_word(peek(), "not")) {
      DepthGuard g(*this);
      next();
      Node n;
      n.op = Op::Not;
      n.kids = {parse_not()};
      return add(std::move(n));
    }
    return parse_relation();
  }
  int parse_relation() {
    const int left = parse_additive();
    const Token& t = peek();
    Op op;
    switch (t.kind) {
      case Tok::Eq: op = Op::Eq; break;
      case Tok::Ne: op = Op::Ne; break;
      case Tok::Lt: op = Op::Lt; break;
      case Tok::Gt: op = Op::Gt; break;
      case Tok::Le: op = Op::Le; break;
      case Tok::Ge: op = Op::Ge; break;
      default: {
        bool negate = false;
        if (is_word(t, "not") && (is_word(peek(1), "like") || is_word(peek(1), "in") ||
                                  is_word(peek(1), "between"))) {
          next();
          negate = true;
        }
        const Token& w = peek();
        if (is_word(w, "like")) {
          next();
          Node n;
          n.op = Op::Like;
          n.negate = negate;
          n.kids = {left, parse_additive()};
          return add(std::move(n));
        }
        if (is_word(w, "in")) {
          next();
          expect(Tok::LParen, "'('");
          Node n;
          n.op = Op::In;
          n.negate = negate;
          n.kids = {left};
          do {
            n.kids.push_back(parse_or());
          } while (peek().kind == Tok::Comma && (next(), true));
          expect(Tok::RParen, "')'");
          return add(std::move(n));
        }
        if (is_word(w, "between")) {
          next();
          Node n;
          n.op = Op::Between;
          n.negate = negate;
          const int lo = parse_additive();
          if (!is_word(peek(), "and")) error_at(peek(), "'and' of between expected");
          next();
          n.kids = {left, lo, parse_additive()};
          return add(std::move(n));
        }
        return left;
      }
    }
    next();
    return binary(op, left, parse_additive());
  }
  int parse_additive() {
    int left = parse_multiplicative();
    while (peek().kind == Tok::Plus || peek().kind == Tok::Minus) {
      const Op op = next().kind == Tok::Plus ? Op::Add : Op::Sub;
      left = binary(op, left, parse_multiplicative());
    }
    return left;
  }
  int parse_multiplicative() {
    int left = parse_power();
    while (peek().kind == Tok::Star || peek().kind == Tok::Slash) {
      const Op op = next().kind == Tok::Star ? Op::Mul : Op::Div;
      left = binary(op, left, parse_power());
    }
    return left;
  }
  int parse_power() {
    int left = parse_unary();
    while (peek().kind == Tok::Caret) {
      next();
      left = binary(Op::Pow, left, parse_unary());
    }
    return left;
  }
  int parse_unary() {
    if (peek().kind == Tok::Minus || peek().kind == Tok::Plus) {
      DepthGuard g(*this);
      const bool minus = next().kind == Tok::Minus;
      const int operand = parse_unary();
      if (!minus) return operand;
      Node n;
      n.op = Op::Neg;
      n.kids = {operand};
      return add(std::move(n));
    }
    return parse_primary();
  }

  int constant(Val v) {
    Node n;
    n.op = Op::Const;
    n.value = std::move(v);
    return add(std::move(n));
  }

  int parse_primary() {
    DepthGuard g(*this);
    const Token& t = next();
    switch (t.kind) {
      case Tok::Number: return constant(Val::num(*rt::Decimal::parse(t.text)));
      case Tok::String: return constant(Val::text(t.text));
      case Tok::Date: return constant(Val::date(t.dt.date));
      case Tok::Time: return constant(Val::time(t.dt.time));
      case Tok::DateTime: return constant(Val::datetime(t.dt));
      case Tok::LParen: {
        const int inner = parse_or();
        expect(Tok::RParen, "')'");
        return inner;
      }
      case Tok::ColNum: {
        const long n = std::stol(t.text);
        if (n < 1 || n > ctx_.column_count())
          error_at(t, "Column #" + t.text + " does not exist");
        Node node;
        node.op = Op::Column;
        node.index = static_cast<int>(n);
        return add(std::move(node));
      }
      case Tok::Ident: {
        if (peek().kind == Tok::LParen) return parse_call(t);
        if (iequals(t.text, "true")) return constant(Val::boolean(true));
        if (iequals(t.text, "false")) return constant(Val::boolean(false));
        Node node;
        if (const int col = ctx_.find_column(t.text); col > 0) {
          node.op = Op::Column;
          node.index = col;
        } else if (const int comp = ctx_.find_computed(t.text); comp >= 0) {
          node.op = Op::Computed;
          node.index = comp;
          p_.other_rows = true;  // a computed field may use any row
        } else if (const int arg = ctx_.find_argument(t.text); arg >= 0) {
          if (peek().kind == Tok::LBracket) error_at(peek(), "A retrieval argument has no rows");
          node.op = Op::Argument;
          node.index = arg;
          return add(std::move(node));
        } else {
          error_at(t, "Unknown column '" + t.text + "'");
        }
        if (peek().kind == Tok::LBracket) {  // name[n]: the value n rows after this one
          next();
          bool minus = false;
          if (peek().kind == Tok::Minus || peek().kind == Tok::Plus) minus = next().kind == Tok::Minus;
          if (peek().kind != Tok::Number || peek().text.find_first_not_of("0123456789") !=
                                                std::string::npos ||
              peek().text.size() > 9)
            error_at(peek(), "Row offset expected");
          node.offset = std::stol(next().text) * (minus ? -1 : 1);
          expect(Tok::RBracket, "']'");
          p_.other_rows = true;
        }
        return add(std::move(node));
      }
      default:
        if (t.kind == Tok::End) error_at(t, "Value expected");
        error_at(t, "Value expected");
    }
  }

  // case( x WHEN a THEN r WHEN b, c THEN r WHEN d TO e THEN r WHEN IS > f THEN r ELSE r )
  int parse_case() {
    next();  // (
    Node n;
    n.op = Op::Case;
    n.kids.push_back(parse_or());
    auto subject = [&] {
      Node s;
      s.op = Op::CaseSubject;
      return add(std::move(s));
    };
    if (!is_word(peek(), "when")) error_at(peek(), "'when' expected");
    while (is_word(peek(), "when")) {
      next();
      int condition = -1;
      do {
        int test;
        if (is_word(peek(), "is")) {
          next();
          Op op;
          switch (peek().kind) {
            case Tok::Eq: op = Op::Eq; break;
            case Tok::Ne: op = Op::Ne; break;
            case Tok::Lt: op = Op::Lt; break;
            case Tok::Gt: op = Op::Gt; break;
            case Tok::Le: op = Op::Le; break;
            case Tok::Ge: op = Op::Ge; break;
            default: error_at(peek(), "comparison operator expected after 'is'");
          }
          next();
          test = binary(op, subject(), parse_additive());
        } else {
          const int value = parse_additive();
          if (is_word(peek(), "to")) {
            next();
            Node range;
            range.op = Op::Between;
            range.kids = {subject(), value, parse_additive()};
            test = add(std::move(range));
          } else {
            test = binary(Op::Eq, subject(), value);
          }
        }
        condition = condition < 0 ? test : chain(Op::Or, condition, test);
      } while (peek().kind == Tok::Comma && (next(), true));
      if (!is_word(peek(), "then")) error_at(peek(), "'then' expected");
      next();
      n.kids.push_back(condition);
      n.kids.push_back(parse_or());
    }
    if (is_word(peek(), "else")) {
      next();
      n.kids.push_back(parse_or());
      n.index = 1;
    }
    expect(Tok::RParen, "')'");
    return add(std::move(n));
  }

  int parse_call(const Token& name) {
    if (iequals(name.text, "case")) return parse_case();
    next();  // (
    static constexpr const char* aggregates[] = {"sum",   "count", "avg",  "max",
                                                 "min",   "first", "last", "cumulativesum"};
    std::vector<int> args;
    if (peek().kind != Tok::RParen) {
      do {
        args.push_back(parse_or());
      } while (peek().kind == Tok::Comma && (next(), true));
    }
    // An aggregate: sum(x [for all|group n|page] [distinct]); max and min with one argument.
    int agg = -1;
    for (int k = 0; k < static_cast<int>(std::size(aggregates)); ++k)
      if (iequals(name.text, aggregates[k])) agg = k;
    if (agg >= 0 && args.size() == 1) {
      Node n;
      n.op = Op::Aggregate;
      n.agg = static_cast<Agg>(agg);
      n.kids = args;
      if (is_word(peek(), "for")) {
        next();
        if (is_word(peek(), "all") || is_word(peek(), "page")) {
          next();
        } else if (is_word(peek(), "group")) {
          next();
          if (peek().kind != Tok::Number) error_at(peek(), "Group number expected");
          const auto lvl = rt::Decimal::parse(next().text);
          if (!lvl || lvl->to_double() < 1 || lvl->to_double() > 100)
            error_at(peek(), "Group number expected");
          n.index = static_cast<int>(lvl->to_int64());
        } else {
          error_at(peek(), "'all' or 'group' expected");
        }
      }
      if (is_word(peek(), "distinct")) {
        next();
        n.distinct = true;
      }
      expect(Tok::RParen, "')'");
      if (contains_aggregate(args[0]))
        error_at(name, "An aggregate cannot contain another aggregate");
      p_.other_rows = true;
      return add(std::move(n));
    }
    expect(Tok::RParen, "')'");
    for (const auto& f : functions) {
      if (!iequals(name.text, f.name)) continue;
      const int argc = static_cast<int>(args.size());
      if (argc < f.min_args || argc > f.max_args)
        error_at(name, "Wrong number of arguments for function '" + name.text + "'");
      Node n;
      n.op = Op::Call;
      n.fn = f.fn;
      n.kids = args;
      if (f.fn == Fn::RowCount) p_.other_rows = true;
      return add(std::move(n));
    }
    error_at(name, "Unknown function '" + name.text + "'");
  }

  // Walked without recursion: a flat sum of thousands of terms is a deep left spine.
  bool contains_aggregate(int node) const {
    std::vector<int> pending{node};
    while (!pending.empty()) {
      const Node& n = p_.nodes[pending.back()];
      pending.pop_back();
      if (n.op == Op::Aggregate) return true;
      pending.insert(pending.end(), n.kids.begin(), n.kids.end());
    }
    return false;
  }

  const std::vector<Token>& toks_;
  const ExpressionContext& ctx_;
  Expression::Program& p_;
  std::size_t pos_ = 0;
  int depth_ = 0;
  std::size_t op_pos_ = 1;  // position of the last operator read, for type errors
};

// ---- evaluation helpers -------------------------------------------------------------------

// <0, 0, >0 of two numbers. Scales up to 10 apart are brought together in 128 bits (mantissas
// stay below 10^28, so 10^10 times one still fits), which is every comparison of a column with
// a constant in practice; farther apart, the Decimal's own comparison.
int compare_numbers(const rt::Decimal& a, const rt::Decimal& b) {
  static constexpr __int128 pow10[] = {1,          10,          100,         1000,
                                       10000,      100000,      1000000,     10000000,
                                       100000000,  1000000000,  10000000000};
  static constexpr __int128 digits28 = pow10[10] * pow10[10] * 100000000;  // 10^28
  const int d = a.scale() - b.scale();
  const auto outside = [](__int128 m) { return m >= digits28 || m <= -digits28; };
  if (d < -10 || d > 10 || outside(a.mantissa()) || outside(b.mantissa())) {
    const auto o = a <=> b;
    return o < 0 ? -1 : o > 0 ? 1 : 0;
  }
  __int128 x = a.mantissa(), y = b.mantissa();
  if (d > 0) y *= pow10[d];
  else x *= pow10[-d];
  return x < y ? -1 : x > y ? 1 : 0;
}

// <0, 0, >0; nullopt when either side is null. Throws on kinds that cannot be compared.
std::optional<int> compare(const Val& a, const Val& b) {
  if (a.null() || b.null()) return std::nullopt;
  auto sign = [](auto o) { return o < 0 ? -1 : o > 0 ? 1 : 0; };
  if (a.t == b.t) {
    switch (a.t) {
      case T::Num: return compare_numbers(a.n, b.n);
      case T::Str: return sign(a.str().compare(b.str()));
      case T::Bool: return static_cast<int>(a.b) - static_cast<int>(b.b);
      case T::Date: return sign(a.d <=> b.d);
      case T::Time: return sign(a.tm <=> b.tm);
      case T::DateTime: return sign(a.dt() <=> b.dt());
      case T::Null: return std::nullopt;
    }
  }
  // A date compares with a date-time as that date at midnight.
  if ((a.t == T::Date && b.t == T::DateTime) || (a.t == T::DateTime && b.t == T::Date)) {
    const rt::DateTime x = a.t == T::Date ? rt::DateTime{a.d, {}} : a.dt();
    const rt::DateTime y = b.t == T::Date ? rt::DateTime{b.d, {}} : b.dt();
    return sign(x <=> y);
  }
  fail(std::string("Cannot compare a ") + type_name(a.t) + " with a " + type_name(b.t));
}

// SQL-style pattern: % any run of characters, _ one character.
bool like(std::string_view s, std::string_view p) {
  auto char_len = [](std::string_view t, std::size_t i) -> std::size_t {
    const unsigned char c = static_cast<unsigned char>(t[i]);
    std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    return std::min(n, t.size() - i);
  };
  std::size_t si = 0, pi = 0, star_p = std::string_view::npos, star_s = 0;
  while (si < s.size()) {
    if (pi < p.size() && p[pi] == '%') {
      star_p = ++pi;
      star_s = si;
    } else if (pi < p.size() && p[pi] == '_') {
      si += char_len(s, si);
      pi += char_len(p, pi);
    } else if (pi < p.size() && p[pi] == s[si]) {
      ++si;
      ++pi;
    } else if (star_p != std::string_view::npos) {
      pi = star_p;
      star_s += char_len(s, star_s);
      si = star_s;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '%') ++pi;
  return pi == p.size();
}

const rt::Decimal& need_num(const Val& v, const char* what) {
  if (v.t != T::Num) fail(std::string(what) + " needs a number, not a " + type_name(v.t));
  return v.n;
}
std::string_view need_str(const Val& v, const char* what) {
  if (v.t != T::Str) fail(std::string(what) + " needs a string, not a " + type_name(v.t));
  return v.str();
}
std::int64_t need_int(const Val& v, const char* what) {
  const rt::Decimal& d = need_num(v, what);
  if (d.abs() > rt::Decimal(std::int64_t{1} << 40)) fail(std::string(what) + ": number out of range");
  return d.to_int64();
}
rt::Date need_date(const Val& v, const char* what) {
  if (v.t == T::Date || v.t == T::DateTime) return v.d;
  fail(std::string(what) + " needs a date, not a " + type_name(v.t));
}
rt::Time need_time(const Val& v, const char* what) {
  if (v.t == T::Time || v.t == T::DateTime) return v.tm;
  fail(std::string(what) + " needs a time, not a " + type_name(v.t));
}

// Texts that are no valid number convert to 0, as the engine's conversion functions do.
rt::Decimal text_to_number(const std::string& s) {
  auto d = rt::Decimal::parse(s);
  return d ? *d : rt::Decimal();
}

rt::Decimal power(const rt::Decimal& base, const rt::Decimal& exp) {
  if (exp == exp.truncate(0) && exp.abs() <= rt::Decimal(64)) {
    std::int64_t e = exp.to_int64();
    const bool inverse = e < 0;
    if (inverse) e = -e;
    rt::Decimal result(1), b = base;
    while (e > 0) {
      if (e & 1) result *= b;
      e >>= 1;
      if (e > 0) b *= b;
    }
    if (inverse) {
      if (result.is_zero()) fail("Division by zero");
      return rt::Decimal(1) / result;
    }
    return result;
  }
  const double r = std::pow(base.to_double(), exp.to_double());
  if (!std::isfinite(r) || std::fabs(r) > 1e27) fail("Number out of range in '^'");
  return rt::Decimal::from_double(r);
}

std::string wordcap(std::string_view s) {
  std::string out;
  bool start = true;
  for (std::int64_t i = 1, n = rt::len(s); i <= n; ++i) {
    const std::string ch = rt::mid(s, i, 1);
    const bool letter = ch.size() > 1 || std::isalnum(static_cast<unsigned char>(ch[0]));
    out += start ? rt::upper(ch) : rt::lower(ch);
    start = !letter;
  }
  return out;
}

bool truth(const Val& v) {
  switch (v.t) {
    case T::Null: return false;
    case T::Bool: return v.b;
    case T::Num: return !v.n.is_zero();
    default: fail(std::string("A condition cannot be a ") + type_name(v.t));
  }
}

}  // namespace

struct ExpressionEvaluator {
  const Expression::Program& p;
  const ExpressionContext& ctx;
  AggregateCache* cache;
  // The subjects of the case() calls being tested, innermost last.
  mutable std::vector<Val> subjects = {};
  // The stored items of the row last read (row_items), so that the columns of one row cost one
  // call.
  static constexpr long no_row = std::numeric_limits<long>::min();
  mutable long cells_row = no_row;
  mutable RowView cells = {};

  void forget_cells() const {
    cells_row = no_row;
    cells = RowView();
  }
  // The row's items in place; false when the context keeps none (then column_value()).
  bool items_of(long row) const {
    if (row != cells_row) {
      cells = ctx.row_items(row);
      cells_row = row;
    }
    return static_cast<bool>(cells);
  }
  Val cell(long row, int column) const {
    if (items_of(row)) return from_item(cells.item(static_cast<std::size_t>(column - 1)));
    return from_value(ctx.column_value(row, column));
  }

  // The truth value of a node: the logical operators and comparisons are worked out here
  // without building values for their operands where they can be (a column compared with a
  // constant reads the row's value in place); any other node is evaluated and tested.
  enum class Truth : std::uint8_t { False, True, Null };

  Truth truth_of(int id, long row) const {
    const Node& n = p.nodes[id];
    switch (n.op) {
      case Op::Not: {
        const Truth t = truth_of(n.kids[0], row);
        return t == Truth::Null ? t : (t == Truth::True ? Truth::False : Truth::True);
      }
      case Op::And: {
        bool saw_null = false;
        for (int k : n.kids) {
          const Truth t = truth_of(k, row);
          if (t == Truth::Null) saw_null = true;
          else if (t == Truth::False) return Truth::False;
        }
        return saw_null ? Truth::Null : Truth::True;
      }
      case Op::Or: {
        bool saw_null = false;
        for (int k : n.kids) {
          const Truth t = truth_of(k, row);
          if (t == Truth::Null) saw_null = true;
          else if (t == Truth::True) return Truth::True;
        }
        return saw_null ? Truth::Null : Truth::False;
      }
      case Op::Eq: case Op::Ne: case Op::Lt: case Op::Gt: case Op::Le: case Op::Ge: {
        int c = 0;
        const Quick q = quick_compare(n, row, c);
        if (q == Quick::Null) return Truth::Null;
        if (q == Quick::No) {
          const Val a = eval(n.kids[0], row);
          const Val b = eval(n.kids[1], row);
          const auto full = compare(a, b);
          if (!full) return Truth::Null;
          c = *full;
        }
        bool r = false;
        switch (n.op) {
          case Op::Eq: r = c == 0; break;
          case Op::Ne: r = c != 0; break;
          case Op::Lt: r = c < 0; break;
          case Op::Gt: r = c > 0; break;
          case Op::Le: r = c <= 0; break;
          default: r = c >= 0; break;
        }
        return r ? Truth::True : Truth::False;
      }
      default: {
        const Val v = eval(id, row);
        if (v.null()) return Truth::Null;
        return truth(v) ? Truth::True : Truth::False;
      }
    }
  }

  // A column of this row against a constant, compared on the row's value in place: Done with
  // the sign in `c`, Null when either side is null, No when the pair is of another form or of
  // kinds that need compare()'s conversions and errors.
  enum class Quick : std::uint8_t { No, Done, Null };
  Quick quick_compare(const Node& n, long row, int& c) const {
    const Node& a = p.nodes[n.kids[0]];
    const Node& b = p.nodes[n.kids[1]];
    const Node* column = nullptr;
    const Node* constant = nullptr;
    bool flip = false;
    if (a.op == Op::Column && a.offset == 0 && b.op == Op::Const) {
      column = &a;
      constant = &b;
    } else if (b.op == Op::Column && b.offset == 0 && a.op == Op::Const) {
      column = &b;
      constant = &a;
      flip = true;
    } else {
      return Quick::No;
    }
    const Val& k = constant->value;
    const auto sign = [](auto o) { return o < 0 ? -1 : o > 0 ? 1 : 0; };
    if (items_of(row)) {
      // The stored item read in place.
      const ItemView v = cells.item(static_cast<std::size_t>(column->index - 1));
      if (k.null() || v.is_null()) return Quick::Null;
      switch (v.kind()) {
        case rt::Kind::Long:
          if (k.t != T::Num) return Quick::No;
          c = compare_numbers(rt::Decimal(v.as_long()), k.n);
          break;
        case rt::Kind::String:
          if (k.t != T::Str) return Quick::No;
          c = sign(v.text().compare(k.str()));
          break;
        case rt::Kind::Decimal:
          if (k.t != T::Num) return Quick::No;
          c = compare_numbers(v.as_decimal(), k.n);
          break;
        default: return Quick::No;
      }
      if (flip) c = -c;
      return Quick::Done;
    }
    const rt::Value& v = ctx.column_value(row, column->index);
    if (k.null() || v.is_null()) return Quick::Null;
    const auto& st = v.storage();
    switch (st.index()) {
      case 2:  // long
        if (k.t != T::Num) return Quick::No;
        c = compare_numbers(rt::Decimal(std::get<std::int32_t>(st)), k.n);
        break;
      case 8:  // string
        if (k.t != T::Str) return Quick::No;
        c = sign(std::get<std::string>(st).compare(k.str()));
        break;
      case 10:  // decimal
        if (k.t != T::Num) return Quick::No;
        c = compare_numbers(std::get<rt::Decimal>(st), k.n);
        break;
      default: return Quick::No;
    }
    if (flip) c = -c;
    return Quick::Done;
  }

  Val eval(int id, long row) const {
    const Node& n = p.nodes[id];
    switch (n.op) {
      case Op::Const: {
        if (n.value.t != T::Str) return n.value;
        Val v;  // the text stays in the node: borrow it
        v.t = T::Str;
        v.borrow(n.value.s);
        return v;
      }
      case Op::Column: {
        if (n.offset == 0) return cell(row, n.index);
        // A row before the first or after the last has no value.
        const long r = row + n.offset;
        if (r < 1 || r > ctx.row_count()) {
          const auto k = ctx.column_kind(n.index);
          return Val::nul(k ? *k : rt::Kind::Any);
        }
        return cell(r, n.index);
      }
      case Op::Computed: {
        const long r = row + n.offset;
        if (n.offset != 0 && (r < 1 || r > ctx.row_count())) return Val::nul();
        return from_temporary(ctx.computed_value(r, n.index));
      }
      case Op::Argument: return from_temporary(ctx.argument_value(n.index));
      case Op::Neg: {
        Val v = eval(n.kids[0], row);
        if (v.null()) return v;
        return Val::num(-need_num(v, "'-'"));
      }
      case Op::Not: case Op::And: case Op::Or:
      case Op::Eq: case Op::Ne: case Op::Lt: case Op::Gt: case Op::Le: case Op::Ge: {
        const Truth t = truth_of(id, row);
        return t == Truth::Null ? Val::nul(rt::Kind::Boolean) : Val::boolean(t == Truth::True);
      }
      case Op::Add: case Op::Sub: case Op::Mul: case Op::Div: case Op::Pow:
        return arithmetic(id, row);
      case Op::Like: {
        const Val a = eval(n.kids[0], row);
        const Val b = eval(n.kids[1], row);
        if (a.null() || b.null()) return Val::nul(rt::Kind::Boolean);
        return Val::boolean(like(need_str(a, "like"), need_str(b, "like")) != n.negate);
      }
      case Op::In: {
        const Val a = eval(n.kids[0], row);
        if (a.null()) return Val::nul(rt::Kind::Boolean);
        for (std::size_t k = 1; k < n.kids.size(); ++k) {
          const auto c = compare(a, eval(n.kids[k], row));
          if (c && *c == 0) return Val::boolean(!n.negate);
        }
        return Val::boolean(n.negate);
      }
      case Op::Between: {
        const Val a = eval(n.kids[0], row);
        const auto lo = compare(a, eval(n.kids[1], row));
        const auto hi = compare(a, eval(n.kids[2], row));
        if (!lo || !hi) return Val::nul(rt::Kind::Boolean);
        return Val::boolean((*lo >= 0 && *hi <= 0) != n.negate);
      }
      case Op::Call: {
        // A function may reach outside the rows (Describe through the host): the cells of the
        // row are asked for again after it.
        Val v = call(n, row);
        forget_cells();
        return v;
      }
      case Op::Aggregate: return aggregate(id, n, row);
      case Op::Case: {
        Val subject = eval(n.kids[0], row);
        subject.own();
        subjects.push_back(std::move(subject));
        const std::size_t arms = (n.kids.size() - 1 - n.index) / 2;
        for (std::size_t a = 0; a < arms; ++a) {
          if (truth(eval(n.kids[1 + 2 * a], row))) {
            subjects.pop_back();
            return eval(n.kids[2 + 2 * a], row);
          }
        }
        subjects.pop_back();
        return n.index ? eval(n.kids.back(), row) : Val::nul();
      }
      case Op::CaseSubject: return subjects.back();
    }
    return {};
  }

  // A run of arithmetic operators (a + b - c * d ...) is a left spine of nodes: the spine is
  // walked down in this frame and folded back up, so only right operands recurse and a flat
  // sum of any length needs no deep stack.
  Val arithmetic(int id, long row) const {
    int spine[8];
    std::vector<int> long_spine;
    int length = 0;
    int bottom = id;
    while (is_arithmetic(p.nodes[bottom].op)) {
      if (length < 8) spine[length] = bottom;
      else long_spine.push_back(bottom);
      ++length;
      bottom = p.nodes[bottom].kids[0];
    }
    Val acc = eval(bottom, row);
    for (int k = length - 1; k >= 0; --k) {
      const Node& n = p.nodes[k < 8 ? spine[k] : long_spine[k - 8]];
      acc = apply(n, std::move(acc), eval(n.kids[1], row));
    }
    return acc;
  }

  static Val apply(const Node& n, Val a, const Val& b) {
    if (n.op == Op::Add && (a.t == T::Str || b.t == T::Str)) {
      if (a.null() || b.null()) return Val::nul(rt::Kind::String);
      // A number or a date beside a text is written as text ("Row " + getrow(), "From " +
      // start_date), as the engine does; other kinds need an explicit String().
      const auto as_text = [](const Val& v) -> std::string {
        if (v.t == T::Str) return std::string(v.str());
        if (v.t == T::Num) return v.n.normalized().to_string();
        if (v.t == T::Date || v.t == T::Time || v.t == T::DateTime) return to_value(v).to_string();
        fail(std::string("Cannot add a ") + type_name(v.t) + " to a string");
      };
      return Val::text(as_text(a) + as_text(b));
    }
    if (a.null() || b.null()) return Val::nul(rt::Kind::Decimal);
    static constexpr const char* names[] = {"'+'", "'-'", "'*'", "'/'", "'^'"};
    const char* what = names[static_cast<int>(n.op) - static_cast<int>(Op::Add)];
    const rt::Decimal& x = need_num(a, what);
    const rt::Decimal& y = need_num(b, what);
    switch (n.op) {
      case Op::Add: return Val::num(x + y);
      case Op::Sub: return Val::num(x - y);
      case Op::Mul: return Val::num(x * y);
      case Op::Div:
        // Division by zero gives null, so one bad row does not stop a filter or a sort.
        if (y.is_zero()) return Val::nul(rt::Kind::Decimal);
        return Val::num(x / y);
      default: return Val::num(power(x, y));
    }
  }

  Val aggregate(int id, const Node& n, long row) const {
    long first = 1, last = ctx.row_count();
    if (n.index > 0) {
      const auto range = ctx.group_range(n.index, row);
      if (!range) fail("The DataWindow has no group " + std::to_string(n.index));
      first = range->first;
      last = range->second;
    }
    if (n.agg == Agg::First || n.agg == Agg::Last) {
      if (first > last) return Val::nul();
      Val v = eval(n.kids[0], n.agg == Agg::First ? first : last);
      v.own();
      return v;
    }
    if (n.agg == Agg::CumSum) return running_total(id, n, row, first, last);
    const auto key = std::make_tuple(static_cast<const void*>(&p), id, first, 0L);
    if (cache) {
      if (auto it = cache->values_.find(key); it != cache->values_.end())
        return from_temporary(it->second);
    }
    rt::Decimal sum;
    long count = 0;
    Val best;
    std::set<std::string> seen;  // distinct: by the value's text and kind
    for (long r = first; r <= last; ++r) {
      Val v = eval(n.kids[0], r);
      if (v.null()) continue;
      if (n.distinct) {
        const std::string k = std::string(type_name(v.t)) + ":" + to_value(v).to_string();
        if (!seen.insert(k).second) continue;
      }
      ++count;
      switch (n.agg) {
        case Agg::Sum: case Agg::Avg: sum += need_num(v, "sum"); break;
        case Agg::Max: case Agg::Min: {
          if (best.null()) {
            best = v;
            best.own();
          } else {
            const int c = *compare(v, best);
            if ((n.agg == Agg::Max && c > 0) || (n.agg == Agg::Min && c < 0)) {
              best = v;
              best.own();
            }
          }
          break;
        }
        case Agg::Count: case Agg::First: case Agg::Last: case Agg::CumSum: break;
      }
    }
    Val result;
    switch (n.agg) {
      case Agg::Sum: result = Val::num(sum); break;
      case Agg::Count: result = Val::num(rt::Decimal(count)); break;
      case Agg::Avg:
        result = count ? Val::num(sum / rt::Decimal(count)) : Val::nul(rt::Kind::Decimal);
        break;
      case Agg::Max: case Agg::Min: result = best; break;
      case Agg::First: case Agg::Last: case Agg::CumSum: break;  // answered above
    }
    if (cache) cache->values_[key] = to_value(result);
    return result;
  }

  // cumulativeSum: the sum of the non-null values from the first row of the range to `row`.
  // With a cache the totals of the whole range are computed once, so a pass over n rows stays
  // linear.
  Val running_total(int id, const Node& n, long row, long first, long last) const {
    const void* owner = &p;
    if (cache) {
      if (auto it = cache->values_.find(std::make_tuple(owner, id, first, row));
          it != cache->values_.end())
        return from_temporary(it->second);
    }
    const long end = cache ? last : std::min(row, last);
    rt::Decimal sum;
    Val result = Val::num(sum);
    for (long r = first; r <= end; ++r) {
      const Val v = eval(n.kids[0], r);
      if (!v.null()) sum += need_num(v, "cumulativesum");
      if (cache) cache->values_[std::make_tuple(owner, id, first, r)] = rt::Value::decimal(sum);
      if (r == row) result = Val::num(sum);
    }
    return result;
  }

  Val call(const Node& n, long row) const {
    const auto arg = [&](std::size_t i) { return eval(n.kids[i], row); };
    // Functions whose arguments are evaluated lazily or not at all.
    switch (n.fn) {
      case Fn::If: {
        const Val c = arg(0);
        return truth(c) ? arg(1) : arg(2);
      }
      case Fn::IsNull: return Val::boolean(arg(0).null());
      case Fn::IsRowNew: {
        const ItemStatus s = ctx.row_status(row);
        return Val::boolean(s == ItemStatus::New || s == ItemStatus::NewModified);
      }
      case Fn::IsRowModified: {
        const ItemStatus s = ctx.row_status(row);
        return Val::boolean(s == ItemStatus::DataModified || s == ItemStatus::NewModified);
      }
      case Fn::GetRow: return Val::num(rt::Decimal(static_cast<std::int64_t>(row)));
      case Fn::CurrentRow:
        return Val::num(rt::Decimal(static_cast<std::int64_t>(ctx.current_row())));
      case Fn::RowCount:
        return Val::num(rt::Decimal(static_cast<std::int64_t>(ctx.row_count())));
      case Fn::GetTheme: return Val::text("");  // a server-side DataWindow draws no theme
      case Fn::Page: return Val::num(rt::Decimal(static_cast<std::int64_t>(ctx.page(row))));
      case Fn::PageCount:
        return Val::num(rt::Decimal(static_cast<std::int64_t>(ctx.page_count())));
      case Fn::PageCountAcross:
        return Val::num(rt::Decimal(static_cast<std::int64_t>(ctx.page_count_across())));
      case Fn::GetText: return Val::text(ctx.edit_text());
      case Fn::LookUpDisplay: {
        const Node& k = p.nodes[n.kids[0]];
        if (k.op != Op::Column) fail("lookupdisplay needs a column");
        const long r = row + k.offset;
        if (r < 1 || r > ctx.row_count()) return Val::nul(rt::Kind::String);
        return Val::text(ctx.lookup_display(r, k.index));
      }
      case Fn::Today: return Val::date(ctx.now().date);
      case Fn::Now: return Val::time(ctx.now().time);
      default: break;
    }
    std::vector<Val> a;
    a.reserve(n.kids.size());
    for (std::size_t i = 0; i < n.kids.size(); ++i) a.push_back(arg(i));
    // Every other function is null when an argument is null.
    for (const Val& v : a)
      if (v.null()) return Val::nul(null_kind_of(n.fn));
    switch (n.fn) {
      case Fn::Describe: return Val::text(ctx.describe(need_str(a[0], "describe")));
      case Fn::String: {
        const rt::Value v = to_value(a[0]);
        if (a.size() == 2) return Val::text(format_value(v, need_str(a[1], "string")));
        if (a[0].t == T::Num) return Val::text(a[0].n.normalized().to_string());
        return Val::text(v.to_string());
      }
      case Fn::Number: case Fn::Dec: case Fn::Real: case Fn::Double:
      case Fn::Long: case Fn::Integer: {
        rt::Decimal d;
        if (a[0].t == T::Str) d = text_to_number(rt::trim(a[0].str()));
        else if (a[0].t == T::Num) d = a[0].n;
        else if (a[0].t == T::Bool) d = rt::Decimal(a[0].b ? 1 : 0);
        else fail("Cannot convert a " + std::string(type_name(a[0].t)) + " to a number");
        if (n.fn == Fn::Long || n.fn == Fn::Integer) d = d.truncate(0);
        if (n.fn == Fn::Real) d = rt::Decimal::from_double(static_cast<float>(d.to_double()));
        if (n.fn == Fn::Double) d = rt::Decimal::from_double(d.to_double());
        return Val::num(d);
      }
      case Fn::Date: {
        if (a.size() == 3) {
          const rt::Date d{static_cast<int>(need_int(a[0], "date")),
                           static_cast<int>(need_int(a[1], "date")),
                           static_cast<int>(need_int(a[2], "date"))};
          return d.valid() ? Val::date(d) : Val::nul(rt::Kind::Date);
        }
        if (a.size() != 1) fail("Wrong number of arguments for function 'date'");
        if (a[0].t == T::Date || a[0].t == T::DateTime) return Val::date(a[0].d);
        // A text that is no date gives 1900-01-01.
        const auto d = rt::Date::parse(rt::trim(need_str(a[0], "date")));
        return Val::date(d ? *d : rt::Date{});
      }
      case Fn::Time: {
        if (a.size() == 3) {
          const rt::Time t{static_cast<int>(need_int(a[0], "time")),
                           static_cast<int>(need_int(a[1], "time")),
                           static_cast<int>(need_int(a[2], "time")), 0};
          return t.valid() ? Val::time(t) : Val::nul(rt::Kind::Time);
        }
        if (a.size() != 1) fail("Wrong number of arguments for function 'time'");
        if (a[0].t == T::Time || a[0].t == T::DateTime) return Val::time(a[0].tm);
        const auto t = rt::Time::parse(rt::trim(need_str(a[0], "time")));
        return Val::time(t ? *t : rt::Time{});
      }
      case Fn::DateTime: {
        if (a.size() == 2) return Val::datetime({need_date(a[0], "datetime"),
                                                 need_time(a[1], "datetime")});
        if (a[0].t == T::Date || a[0].t == T::DateTime) return Val::datetime({a[0].d, a[0].tm});
        const auto dt = rt::DateTime::parse(rt::trim(need_str(a[0], "datetime")));
        return Val::datetime(dt ? *dt : rt::DateTime{});
      }
      case Fn::Year: return Val::num(rt::Decimal(need_date(a[0], "year").year));
      case Fn::Month: return Val::num(rt::Decimal(need_date(a[0], "month").month));
      case Fn::Day: return Val::num(rt::Decimal(need_date(a[0], "day").day));
      case Fn::Hour: return Val::num(rt::Decimal(need_time(a[0], "hour").hour));
      case Fn::Minute: return Val::num(rt::Decimal(need_time(a[0], "minute").minute));
      case Fn::Second: return Val::num(rt::Decimal(need_time(a[0], "second").second));
      case Fn::RelativeDate: {
        const rt::Date d = need_date(a[0], "relativedate");
        const std::int64_t days = need_int(a[1], "relativedate");
        const std::int64_t target = d.day_number() + days;
        if (target < 0 || target > rt::Date{9999, 12, 31}.day_number())
          return Val::nul(rt::Kind::Date);
        return Val::date(d.add_days(days));
      }
      case Fn::DaysAfter:
        return Val::num(rt::Decimal(need_date(a[1], "daysafter").day_number() -
                                    need_date(a[0], "daysafter").day_number()));
      case Fn::SecondsAfter:
        return Val::num(rt::Decimal((need_time(a[1], "secondsafter").microseconds_of_day() -
                                     need_time(a[0], "secondsafter").microseconds_of_day()) /
                                    1000000));
      case Fn::RelativeTime: {
        const std::int64_t us = need_time(a[0], "relativetime").microseconds_of_day() +
                                need_int(a[1], "relativetime") * 1000000;
        // Beyond the day the engine stops at its first or last second.
        const std::int64_t day = std::int64_t{86400} * 1000000;
        return Val::time(rt::Time::from_microseconds_of_day(std::clamp<std::int64_t>(us, 0, day - 1000000)));
      }
      case Fn::DayNumber: return Val::num(rt::Decimal(need_date(a[0], "daynumber").day_of_week()));
      case Fn::DayName: {
        static constexpr const char* names[] = {"Sunday", "Monday", "Tuesday", "Wednesday",
                                                "Thursday", "Friday", "Saturday"};
        return Val::text(names[need_date(a[0], "dayname").day_of_week() - 1]);
      }
      case Fn::Upper: return Val::text(rt::upper(need_str(a[0], "upper")));
      case Fn::Lower: return Val::text(rt::lower(need_str(a[0], "lower")));
      case Fn::Trim: return Val::text(rt::trim(need_str(a[0], "trim")));
      case Fn::LeftTrim: return Val::text(rt::lefttrim(need_str(a[0], "lefttrim")));
      case Fn::RightTrim: return Val::text(rt::righttrim(need_str(a[0], "righttrim")));
      case Fn::Left:
        return Val::text(rt::left(need_str(a[0], "left"), std::max<std::int64_t>(0, need_int(a[1], "left"))));
      case Fn::Right:
        return Val::text(rt::right(need_str(a[0], "right"), std::max<std::int64_t>(0, need_int(a[1], "right"))));
      case Fn::Mid: {
        const std::int64_t start = need_int(a[1], "mid");
        if (start < 1) return Val::text("");
        const std::int64_t length = a.size() == 3 ? need_int(a[2], "mid") : -1;
        if (a.size() == 3 && length <= 0) return Val::text("");
        return Val::text(rt::mid(need_str(a[0], "mid"), start, length));
      }
      case Fn::Pos: {
        const std::int64_t start = a.size() == 3 ? need_int(a[2], "pos") : 1;
        if (start < 1) return Val::num(rt::Decimal());
        return Val::num(rt::Decimal(rt::pos(need_str(a[0], "pos"), need_str(a[1], "pos"), start)));
      }
      case Fn::LastPos: {
        const std::int64_t start = a.size() == 3 ? need_int(a[2], "lastpos") : 0;
        if (start < 0) return Val::num(rt::Decimal());
        return Val::num(rt::Decimal(rt::lastpos(need_str(a[0], "lastpos"), need_str(a[1], "lastpos"), start)));
      }
      case Fn::Len: return Val::num(rt::Decimal(rt::len(need_str(a[0], "len"))));
      case Fn::Replace: {
        const std::int64_t start = need_int(a[1], "replace");
        const std::int64_t count = need_int(a[2], "replace");
        if (start < 1 || count < 0) return Val::nul(rt::Kind::String);
        return Val::text(rt::replace(need_str(a[0], "replace"), start, count, need_str(a[3], "replace")));
      }
      case Fn::Fill: {
        const std::int64_t count = need_int(a[1], "fill");
        if (count > 1000000) fail("fill: length out of range");
        return Val::text(rt::fill(need_str(a[0], "fill"), std::max<std::int64_t>(0, count)));
      }
      case Fn::Space: {
        const std::int64_t count = need_int(a[0], "space");
        if (count > 1000000) fail("space: length out of range");
        return Val::text(rt::space(std::max<std::int64_t>(0, count)));
      }
      case Fn::Match: {
        const auto m = rt::match(need_str(a[0], "match"), need_str(a[1], "match"));
        return m ? Val::boolean(*m) : Val::nul(rt::Kind::Boolean);
      }
      case Fn::Abs: return Val::num(need_num(a[0], "abs").abs());
      case Fn::Round: case Fn::Truncate: {
        const std::int64_t places = need_int(a[1], "round");
        if (places < -28 || places > 28) fail("round: places out of range");
        const rt::Decimal& x = need_num(a[0], "round");
        return Val::num(n.fn == Fn::Round ? x.round(static_cast<int>(places))
                                          : x.truncate(static_cast<int>(places)));
      }
      case Fn::Mod: {
        const rt::Decimal& x = need_num(a[0], "mod");
        const rt::Decimal& y = need_num(a[1], "mod");
        if (y.is_zero()) return Val::nul(rt::Kind::Decimal);
        return Val::num(x - (x / y).truncate(0) * y);
      }
      case Fn::Max: case Fn::Min: {
        const int c = *compare(a[0], a[1]);
        const bool first = n.fn == Fn::Max ? c >= 0 : c <= 0;
        return first ? a[0] : a[1];
      }
      case Fn::Int: {
        const rt::Decimal& x = need_num(a[0], "int");
        rt::Decimal t = x.truncate(0);
        if (x.is_negative() && t != x) t -= rt::Decimal(1);
        return Val::num(t);
      }
      case Fn::Ceiling: {
        const rt::Decimal& x = need_num(a[0], "ceiling");
        rt::Decimal t = x.truncate(0);
        if (!x.is_negative() && t != x) t += rt::Decimal(1);
        return Val::num(t);
      }
      case Fn::Sign: {
        const rt::Decimal& x = need_num(a[0], "sign");
        return Val::num(rt::Decimal(x.is_zero() ? 0 : x.is_negative() ? -1 : 1));
      }
      case Fn::Sqrt: {
        const rt::Decimal& x = need_num(a[0], "sqrt");
        if (x.is_negative()) return Val::nul(rt::Kind::Decimal);
        return Val::num(rt::Decimal::from_double(std::sqrt(x.to_double())));
      }
      case Fn::Asc: return Val::num(rt::Decimal(static_cast<std::int64_t>(rt::asc(need_str(a[0], "asc")))));
      case Fn::Char: {
        const std::int64_t c = need_int(a[0], "char");
        if (c < 0 || c > 0x10FFFF) return Val::nul(rt::Kind::String);
        return Val::text(rt::char_of(static_cast<std::uint32_t>(c)));
      }
      case Fn::WordCap: return Val::text(wordcap(need_str(a[0], "wordcap")));
      // The picture's file name, kept as text: drawing the picture is the printer's business.
      case Fn::Bitmap:
        return Val::text(a[0].t == T::Str ? std::string(a[0].str()) : to_value(a[0]).to_string());
      case Fn::ProfileInt: {
        const std::int64_t def = need_int(a[3], "profileint");
        return Val::num(rt::Decimal(static_cast<std::int64_t>(ctx.profile_int(
            need_str(a[0], "profileint"), need_str(a[1], "profileint"),
            need_str(a[2], "profileint"), static_cast<long>(def)))));
      }
      case Fn::IsNumber: return Val::boolean(rt::isnumber(need_str(a[0], "isnumber")));
      case Fn::IsDate: return Val::boolean(rt::isdate(need_str(a[0], "isdate")));
      case Fn::IsTime: return Val::boolean(rt::istime(need_str(a[0], "istime")));
      case Fn::Rgb: {
        auto part = [&](std::size_t i) {
          return std::clamp<std::int64_t>(need_int(a[i], "rgb"), 0, 255);
        };
        return Val::num(rt::Decimal(part(0) + 256 * part(1) + 65536 * part(2)));
      }
      default: break;
    }
    fail("Function not available");
  }

  static rt::Kind null_kind_of(Fn f) {
    switch (f) {
      case Fn::Describe: case Fn::String: case Fn::Upper: case Fn::Lower: case Fn::Trim:
      case Fn::LeftTrim: case Fn::RightTrim: case Fn::Left: case Fn::Right: case Fn::Mid:
      case Fn::Replace: case Fn::Fill: case Fn::Space: case Fn::Char: case Fn::WordCap:
      case Fn::DayName: case Fn::Bitmap:
        return rt::Kind::String;
      case Fn::Date: case Fn::RelativeDate: return rt::Kind::Date;
      case Fn::Time: case Fn::RelativeTime: return rt::Kind::Time;
      case Fn::DateTime: return rt::Kind::DateTime;
      case Fn::Match: case Fn::IsNumber: case Fn::IsDate: case Fn::IsTime: return rt::Kind::Boolean;
      default: return rt::Kind::Decimal;
    }
  }

  Val run(long row) const {
    forget_cells();
    try {
      return eval(p.root, row);
    } catch (const ExpressionError&) {
      throw;
    } catch (const rt::RuntimeError& e) {
      throw ExpressionError(e.text());
    }
  }
  bool run_test(long row) const {
    forget_cells();
    try {
      return truth_of(p.root, row) == Truth::True;
    } catch (const ExpressionError&) {
      throw;
    } catch (const rt::RuntimeError& e) {
      throw ExpressionError(e.text());
    }
  }
};

std::optional<Expression> Expression::compile(std::string_view text, const ExpressionContext& ctx,
                                              std::string& error) {
  error.clear();
  std::vector<Token> tokens;
  Lexer lexer(text);
  if (!lexer.run(tokens, error)) return std::nullopt;
  auto program = std::make_unique<Program>();
  program->text = std::string(text);
  // A field whose expression is commented out whole ("/* a * b */") has no value.
  if (tokens.size() == 1 && text.find("/*") != std::string_view::npos) {
    Node null_node;
    null_node.value = Val::nul();
    program->nodes.push_back(std::move(null_node));
    return Expression(std::move(program));
  }
  try {
    Parser parser(tokens, ctx, *program);
    program->root = parser.parse();
  } catch (const CompileError& e) {
    error = e.text;
    return std::nullopt;
  }
  return Expression(std::move(program));
}

Expression::Expression(std::unique_ptr<Program> p) : program_(std::move(p)) {}
Expression::Expression(Expression&&) noexcept = default;
Expression& Expression::operator=(Expression&&) noexcept = default;
Expression::Expression(const Expression& o) : program_(std::make_unique<Program>(*o.program_)) {}
Expression& Expression::operator=(const Expression& o) {
  if (this != &o) program_ = std::make_unique<Program>(*o.program_);
  return *this;
}
Expression::~Expression() = default;

rt::Value Expression::evaluate(long row, const ExpressionContext& ctx, AggregateCache* cache) const {
  return to_value(ExpressionEvaluator{*program_, ctx, cache}.run(row));
}

bool Expression::test(long row, const ExpressionContext& ctx, AggregateCache* cache) const {
  const ExpressionEvaluator ev{*program_, ctx, cache};
  return ev.run_test(row);
}

long Expression::first_true(long from, long to, const ExpressionContext& ctx,
                            AggregateCache* cache) const {
  const ExpressionEvaluator ev{*program_, ctx, cache};
  if (from <= to) {
    for (long r = from; r <= to; ++r)
      if (ev.run_test(r)) return r;
  } else {
    for (long r = from; r >= to; --r)
      if (ev.run_test(r)) return r;
  }
  return 0;
}

const std::string& Expression::text() const { return program_->text; }
bool Expression::uses_other_rows() const { return program_->other_rows; }
int Expression::column_reference() const {
  const Node& n = program_->nodes[program_->root];
  return n.op == Op::Column ? n.index : 0;
}

}  // namespace platform::dw
