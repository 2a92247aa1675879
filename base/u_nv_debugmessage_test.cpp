// Tests of the debug-output lines (captured): the prefix rules of u_nv_debugmessage, f_debug and
// the three lines of messagebox.
#include "base/u_nv_debugmessage.h"

#include <gtest/gtest.h>

#include "platform/win/debug_output.h"

namespace quorin {
namespace {

namespace rt = platform::rt;
using Lines = std::vector<std::string>;

TEST(DebugMessage, LineFormatsAndPrefixRules) {
  struct Case {
    std::vector<std::optional<std::string>> prefixes;  // set_prefix calls in order
    const char* text;
    const char* line;
    const char* catches;
  };
  const Case cases[] = {
      {{}, "abc", "abc", "no prefix: the text alone"},
      {{"DW"}, "abc", "[DW]\tabc", "bracket, prefix, bracket, tab, text"},
      {{"DW", std::nullopt}, "abc", "[DW]\tabc", "null keeps the prefix"},
      {{"DW", ""}, "abc", "[DW]\tabc", "empty keeps the prefix"},
      {{"DW", "   "}, "abc", "[DW]\tabc", "blanks only keep the prefix"},
      {{" uo x "}, "", "[ uo x ]\t", "blanks of a prefix kept as passed; empty text"},
      {{"A", "B"}, "ç", "[B]\tç", "the last prefix wins; text passes the ANSI code page"},
  };
  for (const Case& c : cases) {
    u_nv_debugmessage m;
    for (const auto& p : c.prefixes) m.set_prefix(p);
    EXPECT_EQ(m.line(c.text), c.line) << c.catches;
    platform::win::DebugCapture capture;
    EXPECT_FALSE(m.debugmessage(c.text)) << "always false";
    EXPECT_EQ(capture.lines(), Lines{c.line}) << c.catches;
  }
}

TEST(DebugMessage, CharactersOutsideTheAnsiCodePage) {
  platform::win::DebugCapture capture;
  u_nv_debugmessage m;
  m.set_prefix("P");
  m.debugmessage("a\u4e2db");
  EXPECT_EQ(capture.lines(), Lines{"[P]\ta?b"});
}

TEST(DebugMessage, DebugAndMessageBox) {
  rt::Session session(std::make_shared<rt::ClassRegistry>());
  platform::win::DebugCapture capture;
  f_debug(session, "linha [1]");
  EXPECT_EQ(capture.lines(), Lines{"linha [1]"}) << "f_debug writes no prefix";

  capture.clear();
  EXPECT_EQ(messagebox(session, "Título", "Texto da caixa"), 1);
  EXPECT_EQ(messagebox(session, "Outro", "Segundo", icon::stopsign), 1);
  const Lines want{"==== MESSAGEBOX ====", "Texto da caixa", "====================",
                   "==== MESSAGEBOX ====", "Segundo",        "===================="};
  EXPECT_EQ(capture.lines(), want) << "caption and icon are not written";
  EXPECT_EQ(want[2].size(), 20u);
}

}  // namespace
}  // namespace quorin
