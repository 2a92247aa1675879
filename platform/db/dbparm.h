// DBParm: the transaction object's parameter text, "Name=value,Name='quoted, value',...".
// The parser is shared by the drivers (which read ConnectString, CommitOnDisconnect, ...) and by
// the settings code that builds the text; the quoting helpers make a value safe to splice into
// DBParm or into an ODBC connection string. Not for the meaning of the items themselves.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::db {

struct DbParmItem {
  std::string name;   // as written, blanks trimmed
  std::string value;  // quotes removed, escapes resolved
};

// The parsed DBParm text. Items are separated by commas outside quotes. A value is made of
// quoted pieces ('...' or "...") and bare text joined together, so 'a'b'c' is abc and
// '\''yyyy-mm-dd\''' is 'yyyy-mm-dd' with its quotes; a backslash takes the next character
// literally, inside or outside quotes. Blanks around a value are trimmed. Names compare without
// regard to letter case; the first item of a name wins, as the runtime read them.
class DbParm {
 public:
  DbParm() = default;
  // Never fails: text the rules above do not cover is kept as well as it can be (an unclosed
  // quote runs to the end; an item without "=" has an empty value).
  static DbParm parse(std::string_view text);

  const std::vector<DbParmItem>& items() const { return items_; }
  std::optional<std::string> get(std::string_view name) const;
  std::string get_or(std::string_view name, std::string_view fallback) const;
  // A yes/no item: "Yes", "Y", "True", "1" (any letter case) are true, "No", "N", "False", "0"
  // false; anything else or a missing item gives `fallback`.
  bool get_bool(std::string_view name, bool fallback) const;

  // A whole-number item in [min, max] (a time limit, a size): nullopt when the item is missing;
  // `error` set (and nullopt) when it is there but is not such a number, naming the item,
  // since a value read as 0 would quietly mean something else ("no wait", "no limit").
  std::optional<long long> get_whole_number(std::string_view name, long long min, long long max,
                                            std::string& error) const;

  // Replaces the first item of that name or appends one.
  void set(std::string_view name, std::string_view value);
  // The text form, every value quoted with ' (so parse(to_string()) gives the same items).
  std::string to_string() const;

 private:
  std::vector<DbParmItem> items_;
};

// A value quoted for DBParm: 'text' with backslash before every quote and backslash inside.
std::string quote_dbparm_value(std::string_view value);

// One "key=value" item of an ODBC connection string; the value in braces when it holds ; { } or
// leading/trailing blanks, a closing brace doubled.
std::string odbc_connect_item(std::string_view key, std::string_view value);

// The ODBC connection string with the values of PWD (and any key ending in "PWD" or named
// "PASSWORD") replaced by "***", for traces and error texts.
std::string mask_connect_string(std::string_view text);

// Splits an ODBC connection string into key/value pairs (braced values unescaped).
std::vector<DbParmItem> parse_connect_string(std::string_view text);

}  // namespace platform::db
