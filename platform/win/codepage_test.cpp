// Tests of the code-page conversions and the Windows error texts and errno mapping.
#include "platform/win/codepage.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/win/errors.h"

using namespace platform::win;

namespace {

TEST(CodePage, Windows1252Table) {
  struct Case {
    std::string bytes;
    std::string text;
    const char* what;
  } cases[] = {
      {"abc", "abc", "ASCII"},
      {"\xE7\xE3\xC9", "çãÉ", "Latin-1 letters"},
      {"\x80", "€", "euro"},
      {"\x93\x94\x96\x97", "“”–—", "quotes and dashes"},
      {"\x8A\x9A\x9F\x83", "ŠšŸƒ", "letters of 0x80-0x9F"},
      {"\x81\x8D\x8F\x90\x9D", "\u0081\u008D\u008F\u0090\u009D", "undefined bytes kept as U+0081 ..."},
      {"\xA0\xFF", "\u00A0ÿ", "the top of the table"},
      {std::string("a\0b", 3), std::string("a\0b", 3), "NUL passes"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cp1252_to_utf8(c.bytes), c.text) << c.what;
    EXPECT_EQ(utf8_to_cp1252(c.text), c.bytes) << c.what;
    EXPECT_TRUE(fits_cp1252(c.text)) << c.what;
  }
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(utf8_to_cp1252(cp1252_to_utf8(all)), all) << "every byte round-trips";
}

TEST(CodePage, CharactersOutsideTheCodePageBecomeQuestionMarks) {
  struct Case {
    std::string text;
    std::string cp1252;
    std::string latin1;
    const char* what;
  } cases[] = {
      {"日本", "??", "??", "CJK"},
      {"a😀b", "a?b", "a?b", "outside the BMP"},
      {"€", "\x80", "?", "euro exists only in Windows-1252"},
      {"\u0085", "?", "\x85", "C1 control exists only in ISO-8859-1"},
      {"\xC3(", "?(", "?(", "malformed UTF-8"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8_to_cp1252(c.text), c.cp1252) << c.what;
    EXPECT_EQ(utf8_to_latin1(c.text), c.latin1) << c.what;
  }
  EXPECT_FALSE(fits_cp1252("日本"));
  EXPECT_FALSE(fits_cp1252("\u0085"));
  EXPECT_FALSE(fits_cp1252("\xC3("));
}

TEST(CodePage, Latin1IsBytesAsCodePoints) {
  EXPECT_EQ(latin1_to_utf8("\x80\x9F\xE7"), "\u0080\u009Fç");
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(utf8_to_latin1(latin1_to_utf8(all)), all);
}

TEST(ErrorTexts, PortugueseSystemTexts) {
  struct Case {
    ErrorCode code;
    const char* text;
  } cases[] = {
      {error_file_not_found, "O sistema não pode encontrar o arquivo especificado.\r\n"},
      {error_path_not_found, "O sistema não pode encontrar o caminho especificado.\r\n"},
      {error_access_denied, "Acesso negado.\r\n"},
      {error_file_exists, "O arquivo existe.\r\n"},
      {error_invalid_parameter, "O parâmetro está incorreto.\r\n"},
      {error_already_exists, "Não é possível criar um arquivo já existente.\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(system_error_text(c.code), c.text) << c.code;
  for (ErrorCode c : {error_sharing_violation, error_wait_timeout, error_success})
    EXPECT_TRUE(system_error_text(c).has_value()) << c;
  EXPECT_FALSE(system_error_text(987654).has_value()) << "unknown codes have no text";
}

TEST(ErrorTexts, ErrnoMapping) {
  struct Case {
    int err;
    bool directory;
    ErrorCode expected;
    const char* what;
  } cases[] = {
      {ENOENT, false, error_file_not_found, "missing file"},
      {ENOTDIR, false, error_path_not_found, "a path component is no folder"},
      {EACCES, false, error_access_denied, "no rights"},
      {EPERM, false, error_access_denied, "not permitted"},
      {EEXIST, false, error_file_exists, "creating a file that exists"},
      {EEXIST, true, error_already_exists, "creating a folder that exists"},
      {ENOTEMPTY, false, error_dir_not_empty, "folder not empty"},
      {ENOSPC, false, error_disk_full, "disk full"},
      {EINVAL, false, error_invalid_parameter, "bad argument"},
      {ETIMEDOUT, false, error_timeout, "timed out"},
      {ENOEXEC, false, error_bad_exe_format, "a file that is no program the system can run"},
      {0, false, error_success, "no error"},
      {EDOM, false, error_gen_failure, "no closer match"},
  };
  for (const Case& c : cases) EXPECT_EQ(from_errno(c.err, c.directory), c.expected) << c.what;
}

}  // namespace
