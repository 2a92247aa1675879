// vbscript_regexp: our stand-in for the platform's "VBScript.RegExp" object, over PCRE2. It has
// the members the system uses: Pattern, Global, IgnoreCase and MultiLine, Execute (the matches
// with FirstIndex, Length, Value and SubMatches), Test and Replace ($1 ... $99, $&, $`, $' and
// $$ in the replacement). Indexes count characters from 0, as the object does. Not a general
// regular-expression API: the pattern syntax is PCRE2's, which reads VBScript's patterns alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorin {

struct vbscript_match {
  std::int32_t FirstIndex = 0;  // characters before the match
  std::int32_t Length = 0;      // characters of the match
  std::string Value;
  // The groups' texts; nullopt for a group that took no part in the match.
  std::vector<std::optional<std::string>> SubMatches;
  // Where the match lies in the UTF-8 bytes of the searched text (for C++ callers).
  std::size_t byte_offset = 0;
  std::size_t byte_length = 0;
};

class vbscript_regexp {
 public:
  vbscript_regexp();
  ~vbscript_regexp();
  vbscript_regexp(vbscript_regexp&&) noexcept;
  vbscript_regexp& operator=(vbscript_regexp&&) noexcept;

  std::string Pattern;
  bool Global = false;
  bool IgnoreCase = false;
  bool MultiLine = false;

  // Every match (Global) or the first one. nullopt when Pattern is no valid expression; error()
  // then tells why (the object raised "Syntax error in regular expression").
  std::optional<std::vector<vbscript_match>> Execute(const std::string& source_string);
  std::optional<bool> Test(const std::string& source_string);
  std::optional<std::string> Replace(const std::string& source_string,
                                     const std::string& replace_string);

  // The compile error of the last call; empty after a call that compiled.
  const std::string& error() const { return error_; }

 private:
  struct Code;
  bool compile();

  std::unique_ptr<Code> code_;
  std::string error_;
};

}  // namespace quorin
