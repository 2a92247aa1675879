// Tests of the file component as a page reaches it (created by ProgID in both libraries, called
// late bound through comhost): an upload saved, replaced and removed, folders, the Windows texts
// of failures, paths that leave the writable folders refused, a file another holder keeps open,
// and no partial file after a failed write. Plus the path check on its own.
#include "winsvc/components/ucom_file_system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win/temp_folder_test.h"
#include "tools/comhost/comhost_test_support.h"
#include "winsvc/u_nv_file.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
namespace win = platform::win;
using quorin::comhost::testing::comhost;
using quorin::comhost::testing::DriveTest;
using quorin::comhost::testing::line;
using quorin::comhost::testing::Outcome;

class FileSystem : public DriveTest {
 protected:
  FileSystem() : DriveTest("quorin-ucom-file-") {}
  void SetUp() override {
    DriveTest::SetUp();
    fs::create_directories(drive_ / "quorin" / "temp");
    fs::create_directories(drive_ / "inetpub" / "wwwroot" / "tellavo");
    ASSERT_EQ(comhost({"register", QUORIN_ORVEX_MODULE}).status, 0);
    ASSERT_EQ(comhost({"register", QUORIN_QUORIN_MODULE}).status, 0);
  }
  std::string call(std::vector<std::string> members, const std::string& progid = "orvex11.ucom_file_system") {
    std::vector<std::string> args = {"call", progid};
    args.insert(args.end(), members.begin(), members.end());
    Outcome r = comhost(args);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    return r.out;
  }
  std::string content(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Names in the folder, for catching left-over temporary files.
  std::vector<std::string> names(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

// JSON of a Windows text as comhost writes it (CR LF escaped).
std::string js(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else out += c;
  }
  return out + "\"";
}

std::string windows_text(win::ErrorCode code) { return u_nv_file().formatmessagestring(static_cast<std::int32_t>(code)); }

TEST_F(FileSystem, AnUploadIsSavedReplacedAndRemoved) {
  const fs::path file = drive_ / "inetpub" / "wwwroot" / "tellavo" / "laudo.pdf";
  std::string out = call({"--", "save_to_disk", "\\inetpub\\wwwroot\\tellavo\\laudo.pdf", "%PDF-1.4 conteudo longo"});
  EXPECT_NE(out.find(line("save_to_disk", "\"\"")), std::string::npos) << out;
  EXPECT_EQ(content(file), "%PDF-1.4 conteudo longo");
  out = call({"--", "save_to_disk", "C:/inetpub/wwwroot/tellavo/laudo.pdf", "novo"}, "quorin11.ucom_file_system");
  EXPECT_NE(out.find(line("save_to_disk", "\"\"")), std::string::npos) << out;
  EXPECT_EQ(content(file), "novo") << "the content is replaced completely";
  out = call({"--", "save_to_disk", "\\quorin\\temp\\vazio.bin", ""});
  EXPECT_NE(out.find(line("save_to_disk", "\"\"")), std::string::npos) << out;
  EXPECT_TRUE(fs::exists(drive_ / "quorin" / "temp" / "vazio.bin"));
  EXPECT_EQ(fs::file_size(drive_ / "quorin" / "temp" / "vazio.bin"), 0u);
  EXPECT_EQ(names(drive_ / "inetpub" / "wwwroot" / "tellavo"), std::vector<std::string>{"laudo.pdf"})
      << "no temporary file is left";

  out = call({"--", "remove", "\\inetpub\\wwwroot\\tellavo\\laudo.pdf", "--", "remove",
              "\\inetpub\\wwwroot\\tellavo\\laudo.pdf"});
  EXPECT_FALSE(fs::exists(file));
  EXPECT_NE(out.find(line("remove", "\"\"")), std::string::npos) << out;
  EXPECT_NE(out.find(line("remove", js("Erro excluindo o arquivo '\\inetpub\\wwwroot\\tellavo\\laudo.pdf'. \r\n" +
                                       windows_text(win::error_file_not_found)))),
            std::string::npos)
      << out;
}

TEST_F(FileSystem, Folders) {
  std::string out = call({"--", "create_directory", "\\quorin\\temp\\lote", "--", "create_directory",
                          "\\quorin\\temp\\lote", "--", "create_directory", "\\quorin\\temp\\falta\\lote"});
  EXPECT_TRUE(fs::is_directory(drive_ / "quorin" / "temp" / "lote"));
  const std::string ok = line("create_directory", "\"\"");
  const std::size_t first = out.find(ok);
  EXPECT_NE(first, std::string::npos) << out;
  EXPECT_NE(out.find(ok, first + 1), std::string::npos) << "an existing folder answers the empty text\n" << out;
  EXPECT_NE(out.find(line("create_directory", js(windows_text(win::error_path_not_found)))), std::string::npos) << out;
}

TEST_F(FileSystem, PathsOutsideTheWritableFoldersAreRefused) {
  fs::create_directories(drive_ / "quorin" / "pbd11");
  std::ofstream(drive_ / "quorin" / "quorin.ini") << "[quorin]\ndbms=SQLITE\n";
  std::ofstream(drive_ / "inetpub" / "wwwroot" / "tellavo" / "Tellavo.ini") << "[Version]\nBuild=1\n";
  struct Case {
    const char* path;
    win::ErrorCode code;
  };
  const Case cases[] = {
      {"\\quorin\\temp\\..\\quorin.ini", win::error_invalid_name},
      {"\\quorin\\temp\\..\\..\\etc\\passwd", win::error_invalid_name},
      {"\\quorin\\quorin.ini", win::error_access_denied},
      {"\\quorin\\pbd11\\classes.so", win::error_access_denied},
      {"..\\quorin\\quorin.ini", win::error_access_denied},
      {"\\inetpub\\wwwroot\\tellavo\\Tellavo.ini", win::error_access_denied},
      {"\\inetpub\\wwwroot\\tellavo\\x:stream", win::error_invalid_name},
  };
  for (const Case& c : cases) {
    const std::string out = call({"--", "remove", c.path, "--", "save_to_disk", c.path, "x", "--", "create_directory", c.path});
    const std::string why = windows_text(c.code);
    EXPECT_NE(out.find(line("remove", js("Erro excluindo o arquivo '" + std::string(c.path) + "'. \r\n" + why))),
              std::string::npos)
        << c.path << "\n" << out;
    EXPECT_NE(out.find(line("save_to_disk", js("Erro abrindo o arquivo '" + std::string(c.path) + "'. \r\n" + why))),
              std::string::npos)
        << c.path << "\n" << out;
    EXPECT_NE(out.find(line("create_directory", js(why))), std::string::npos) << c.path << "\n" << out;
  }
  EXPECT_TRUE(fs::exists(drive_ / "quorin" / "quorin.ini"));
  EXPECT_EQ(content(drive_ / "inetpub" / "wwwroot" / "tellavo" / "Tellavo.ini"), "[Version]\nBuild=1\n");
}

TEST_F(FileSystem, AFileAnotherHolderKeepsOpenIsNotReplaced) {
  const fs::path file = drive_ / "quorin" / "temp" / "aberto.txt";
  std::ofstream(file) << "antigo";
  u_nv_file holder(win::DriveMap::at(drive_));
  ASSERT_TRUE(holder.open("\\quorin\\temp\\aberto.txt", filemode::streammode, fileaccess::read, filelock::lockreadwrite));
  const std::string out = call({"--", "save_to_disk", "\\quorin\\temp\\aberto.txt", "novo"});
  EXPECT_NE(out.find(line("save_to_disk", js("Erro abrindo o arquivo '\\quorin\\temp\\aberto.txt'. \r\n" +
                                             windows_text(win::error_sharing_violation)))),
            std::string::npos)
      << out;
  holder.close();
  EXPECT_EQ(content(file), "antigo");
  EXPECT_EQ(names(drive_ / "quorin" / "temp"), std::vector<std::string>{"aberto.txt"});
}

TEST_F(FileSystem, AFailedWriteLeavesNoFile) {
  // A folder where the file would go: the open fails, and nothing new is left behind.
  fs::create_directories(drive_ / "quorin" / "temp" / "pasta.txt");
  const std::string out = call({"--", "save_to_disk", "\\quorin\\temp\\pasta.txt", "x"});
  EXPECT_NE(out.find("\"result\": \"Erro abrindo o arquivo '\\\\quorin\\\\temp\\\\pasta.txt'. \\r\\n"), std::string::npos)
      << out;
  EXPECT_EQ(names(drive_ / "quorin" / "temp"), std::vector<std::string>{"pasta.txt"});
}

TEST(FileSystemPaths, TheWritableFolders) {
  win::testing::TempFolder tmp;
  fs::create_directories(tmp.path() / "quorin" / "temp");
  const auto drive = win::DriveMap::at(tmp.path(), tmp.path());
  struct Case {
    const char* path;
    const char* mapped;  // nullptr: refused
  };
  const Case cases[] = {
      {"\\quorin\\temp\\a.txt", "\\quorin\\temp\\a.txt"},
      {"/QUORIN/Temp/sub/a.txt", "\\quorin\\temp\\sub\\a.txt"},
      {"c:\\quorin\\temp_tiss\\x.xml", "\\quorin\\temp_tiss\\x.xml"},
      {"\\inetpub\\wwwroot\\orvex\\img\\a.png", "\\inetpub\\wwwroot\\orvex\\img\\a.png"},
      {"\\quorin\\temp\\", nullptr},
      {"\\quorin\\temp", nullptr},
      {"\\quorin\\temp\\a\\..\\b", nullptr},
      {"\\quorin\\temp\\ .. \\b", nullptr},
      {"D:\\quorin\\temp\\a", nullptr},
      {"\\inetpub\\wwwroot\\x.INI", nullptr},
      {"quorin\\temp\\a", nullptr},
  };
  for (const Case& c : cases) {
    const auto r = ucom_file_system::writable_path(drive, c.path);
    if (!c.mapped) {
      EXPECT_FALSE(r.ok()) << c.path;
      continue;
    }
    ASSERT_TRUE(r.ok()) << c.path << " " << r.error();
    EXPECT_EQ(*r, c.mapped) << c.path;
  }
}

}  // namespace
}  // namespace quorin
