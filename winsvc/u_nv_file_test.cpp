// Tests of the file class in a fresh drive root per test: open modes and share-mode locks (also
// across a forked process), line mode with every break and a break cut by the read size, long
// writes, whole-file reads, copy / move / rename with and without replacement, tree copies,
// listings, the temporary folder, file times and folder-change notifications.
#include "winsvc/u_nv_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/win/temp_folder_test.h"
#include "winsvc/u_nv_process.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using platform::rt::Blob;
using platform::win::testing::read_bytes;
using platform::win::testing::TempFolder;
using platform::win::testing::write_bytes;

class FileTest : public ::testing::Test {
 protected:
  FileTest() : drive_(platform::win::DriveMap::at(tmp_.path() / "drive", tmp_.path() / "drive")) {
    fs::create_directories(tmp_.path() / "drive");
  }
  fs::path at(const std::string& rel) const { return tmp_.path() / "drive" / rel; }
  void put(const std::string& rel, const std::string& bytes) const { write_bytes(at(rel), bytes); }
  std::string get(const std::string& rel) const { return read_bytes(at(rel)); }
  u_nv_file make() const { return u_nv_file(drive_); }

  TempFolder tmp_;
  platform::win::DriveMap drive_;
};

// ---- open modes ----------------------------------------------------------------------------------

TEST_F(FileTest, OpenModes) {
  u_nv_file f = make();
  EXPECT_FALSE(f.open("\\missing.txt"));
  EXPECT_EQ(f.getlasterror(), 2);
  EXPECT_EQ(f.getlasterrorstring(), "O sistema não pode encontrar o arquivo especificado.\r\n");
  EXPECT_FALSE(f.open("\\nofolder\\x.txt", filemode::streammode));
  EXPECT_EQ(f.getlasterror(), 3) << "a missing folder is a missing path";

  ASSERT_TRUE(f.open("\\new.txt", filemode::streammode, fileaccess::write)) << "append creates";
  EXPECT_TRUE(f.iswriteable());
  EXPECT_EQ(f.getfullpathname(), "C:\\new.txt");
  ASSERT_TRUE(f.close());
  EXPECT_TRUE(fs::exists(at("new.txt")));

  put("xyz.txt", "xyz");
  ASSERT_TRUE(f.open("\\XYZ.TXT", filemode::streammode, fileaccess::write, filelock::lockwrite,
                     writemode::append));
  EXPECT_EQ(f.write(std::string("abc")), 3);
  f.close();
  EXPECT_EQ(get("xyz.txt"), "xyzabc") << "append writes at the end; letter case of the name ignored";

  ASSERT_TRUE(f.open("\\xyz.txt", filemode::streammode, fileaccess::write, filelock::lockwrite,
                     writemode::replace));
  EXPECT_EQ(f.length(), 0) << "replace empties";
  f.close();

  ASSERT_TRUE(f.open("\\xyz.txt"));
  EXPECT_FALSE(f.iswriteable());
  EXPECT_EQ(f.write(std::string("no")), -1) << "read access refuses writes";
  EXPECT_EQ(f.getlasterror(), 5);
  f.close();

  fs::create_directories(at("folder"));
  EXPECT_FALSE(f.open("\\folder"));
  EXPECT_EQ(f.getlasterror(), 5) << "a folder is no file";
  EXPECT_FALSE(f.open(""));
}

TEST_F(FileTest, ClosedObjectAnswersNull) {
  u_nv_file f = make();
  std::string s;
  Blob b;
  EXPECT_EQ(f.read(s), std::nullopt);
  EXPECT_EQ(f.readall(b), std::nullopt);
  EXPECT_EQ(f.write(std::string("x")), std::nullopt);
  EXPECT_EQ(f.seek(0, seektype::frombeginning), std::nullopt);
  EXPECT_EQ(f.length(), std::nullopt);
  EXPECT_EQ(f.gethandle(), std::nullopt);
  EXPECT_EQ(f.getfullpathname(), std::nullopt);
  EXPECT_FALSE(f.close());
  EXPECT_EQ(f.getlasterror(), 6);
}

TEST_F(FileTest, OpenWhileOpenClosesTheFirstFile) {
  put("a.txt", "a");
  put("b.txt", "b");
  u_nv_file f = make();
  ASSERT_TRUE(f.open("\\a.txt"));
  ASSERT_TRUE(f.open("\\b.txt"));
  u_nv_file g = make();
  EXPECT_TRUE(g.open("\\a.txt")) << "the first file is no longer held";
}

// ---- share-mode locks ----------------------------------------------------------------------------

TEST_F(FileTest, LocksBetweenObjects) {
  struct Side {
    fileaccess access;
    filelock lock;
  };
  struct Case {
    Side first, second;
    bool second_opens;
    const char* what;
  };
  using A = fileaccess;
  using L = filelock;
  const Case cases[] = {
      {{A::read, L::lockreadwrite}, {A::read, L::shared}, false, "lock read-write: nobody else"},
      {{A::read, L::shared}, {A::read, L::shared}, true, "two shared readers"},
      {{A::read, L::shared}, {A::write, L::shared}, true, "shared reader and shared writer"},
      {{A::read, L::lockwrite}, {A::read, L::shared}, true, "lock write lets others read"},
      {{A::read, L::lockwrite}, {A::write, L::shared}, false, "lock write stops writers"},
      {{A::read, L::lockread}, {A::read, L::shared}, false, "lock read stops readers"},
      {{A::write, L::lockwrite}, {A::read, L::shared}, true, "a writer that lets others read"},
      {{A::write, L::lockwrite}, {A::read, L::lockwrite}, false,
       "a second open cannot deny writing to a writer"},
      {{A::read, L::shared}, {A::read, L::lockwrite}, true, "deny writing to a mere reader"},
      {{A::read, L::shared}, {A::read, L::lockreadwrite}, false,
       "lock read-write while another has it open"},
  };
  for (const Case& c : cases) {
    put("locked.txt", "content");
    u_nv_file first = make(), second = make();
    ASSERT_TRUE(first.open("\\locked.txt", filemode::streammode, c.first.access, c.first.lock))
        << c.what;
    EXPECT_EQ(second.open("\\locked.txt", filemode::streammode, c.second.access, c.second.lock),
              c.second_opens)
        << c.what;
    if (!c.second_opens) {
      EXPECT_EQ(second.getlasterror(), 32) << c.what;
    }
  }
}

TEST_F(FileTest, RefusedReplaceOpenDestroysNothing) {
  put("keep.txt", "precious");
  u_nv_file reader = make(), writer = make();
  ASSERT_TRUE(reader.open("\\keep.txt", filemode::streammode, fileaccess::read, filelock::lockwrite));
  EXPECT_FALSE(writer.open("\\keep.txt", filemode::streammode, fileaccess::write,
                           filelock::lockreadwrite, writemode::replace));
  EXPECT_EQ(get("keep.txt"), "precious");
  EXPECT_FALSE(writer.remove("\\keep.txt")) << "an open file cannot be deleted";
  EXPECT_EQ(writer.getlasterror(), 32);
  EXPECT_FALSE(writer.move("\\keep.txt", "\\moved.txt", false));
  EXPECT_EQ(writer.getlasterror(), 32);
  reader.close();
  EXPECT_TRUE(writer.remove("\\keep.txt"));
}

TEST_F(FileTest, LockHeldByAnotherProcess) {
  put("shared.txt", "x");
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    u_nv_file f = make();
    char c = f.open("\\shared.txt", filemode::streammode, fileaccess::write) ? '1' : '0';
    (void)!::write(ready[1], &c, 1);
    (void)!::read(release[0], &c, 1);
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, '1');
  u_nv_file f = make();
  EXPECT_FALSE(f.open("\\shared.txt", filemode::streammode, fileaccess::read, filelock::shared));
  EXPECT_EQ(f.getlasterror(), 32);
  platform::rt::DateTime t1, t2, t3;
  EXPECT_FALSE(f.gettimes("\\shared.txt", t1, t2, t3)) << "file times need the file free";
  (void)!::write(release[1], "x", 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(f.open("\\shared.txt", filemode::streammode, fileaccess::read, filelock::shared))
      << "free again once the holder ended";
  for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
}

// ---- line mode ----------------------------------------------------------------------------------

TEST_F(FileTest, LineModeBreaks) {
  struct Read {
    std::int32_t result;
    std::string line;
  };
  struct Case {
    std::string content;
    std::vector<Read> reads;
    const char* what;
  };
  const Case cases[] = {
      {"a\r\nb", {{4, "a"}, {1, "b"}, {-100, ""}}, "CR LF: the answer counts the bytes read"},
      {"a\nb", {{3, "a"}, {1, "b"}, {-100, ""}}, "LF"},
      {"a\rb", {{3, "a"}, {1, "b"}, {-100, ""}}, "CR"},
      {"\nab", {{3, ""}, {2, "ab"}, {-100, ""}}, "leading LF gives an empty first line"},
      {"a\n\nb", {{4, "a"}, {2, ""}, {1, "b"}, {-100, ""}}, "empty line between LFs"},
      {"a\n\rb", {{4, "a"}, {1, "b"}, {-100, ""}}, "LF CR is one break"},
      {"a\r\n", {{3, "a"}, {-100, ""}}, "break at the end"},
      {"", {{-100, ""}}, "empty file"},
  };
  for (const Case& c : cases) {
    put("lines.txt", c.content);
    u_nv_file f = make();
    ASSERT_TRUE(f.open("\\lines.txt")) << c.what;
    for (const Read& r : c.reads) {
      std::string line = "stale";
      EXPECT_EQ(f.read(line), r.result) << c.what;
      EXPECT_EQ(line, r.line) << c.what;
    }
  }
}

TEST_F(FileTest, LineBreakCutByTheReadSize) {
  // The CR is byte 32,765, the last of one read; its LF must not make an empty line.
  put("edge.txt", std::string(32764, 'x') + "\r\ny\r\n");
  u_nv_file f = make();
  ASSERT_TRUE(f.open("\\edge.txt"));
  std::string line;
  EXPECT_GT(*f.read(line), 0);
  EXPECT_EQ(line, std::string(32764, 'x'));
  EXPECT_EQ(f.read(line), 3);
  EXPECT_EQ(line, "y");
  EXPECT_EQ(f.read(line), -100);

  put("edge2.txt", std::string(32765, 'x') + "\nz");
  ASSERT_TRUE(f.open("\\edge2.txt"));
  EXPECT_GT(*f.read(line), 0);
  EXPECT_EQ(line, std::string(32765, 'x')) << "the break is the first byte of the next read";
  EXPECT_EQ(f.read(line), 1);
  EXPECT_EQ(line, "z");
}

TEST_F(FileTest, LongLinesStayWhole) {
  put("long.txt", std::string(40000, 'x') + "\r\nz");
  u_nv_file f = make();
  ASSERT_TRUE(f.open("\\long.txt"));
  std::string line;
  EXPECT_EQ(f.read(line), 40003);
  EXPECT_EQ(line, std::string(40000, 'x'));
  EXPECT_EQ(f.read(line), 1);
  EXPECT_EQ(line, "z");
}

TEST_F(FileTest, TextIsWindows1252InTheFile) {
  put("ansi.txt", "a\xE7\xE3o\r\n");
  u_nv_file f = make();
  ASSERT_TRUE(f.open("\\ansi.txt"));
  std::string line;
  EXPECT_EQ(f.read(line), 6);
  EXPECT_EQ(line, "ação");
  f.close();
  ASSERT_TRUE(f.open("\\out.txt", filemode::linemode, fileaccess::write, filelock::lockreadwrite,
                     writemode::replace));
  EXPECT_EQ(f.write(std::string("ação €")), 8);
  f.close();
  EXPECT_EQ(get("out.txt"), "a\xE7\xE3o \x80\r\n");
}

TEST_F(FileTest, StreamModeReadsInPieces) {
  put("big.bin", std::string(40000, 'q'));
  u_nv_file f = make();
  ASSERT_TRUE(f.open("\\big.bin", filemode::streammode));
  Blob b;
  EXPECT_EQ(f.read(b), 32765);
  EXPECT_EQ(f.read(b), 40000 - 32765);
  EXPECT_EQ(f.read(b), -100);
  EXPECT_TRUE(b.empty());

  put("text.txt", "a\r\nb");
  ASSERT_TRUE(f.open("\\text.txt", filemode::textmode));
  std::string s;
  EXPECT_EQ(f.read(s), 4);
  EXPECT_EQ(s, "a\r\nb") << "text mode behaves as stream mode";
}

// ---- writing and whole-file reads ------------------------------------------------------------------

TEST_F(FileTest, Writes) {
  u_nv_file f = make();
  ASSERT_TRUE(f.open("\\w.txt", filemode::linemode, fileaccess::write, filelock::lockreadwrite,
                     writemode::replace));
  EXPECT_EQ(f.write(std::string("abc")), 5) << "line mode adds CR LF";
  f.close();
  EXPECT_EQ(get("w.txt"), "abc\r\n");

  const Blob big(40000, 'b');
  ASSERT_TRUE(f.open("\\w.bin", filemode::streammode, fileaccess::write, filelock::lockreadwrite,
                     writemode::replace));
  EXPECT_EQ(f.write(big), 40000) << "no silent stop at 32,765 bytes";
  EXPECT_EQ(f.writeall(big), 40000);
  EXPECT_EQ(f.write(std::string(40000, 'c')), 40000);
  EXPECT_EQ(f.writeall_padrao(std::string("d")), 1);
  EXPECT_EQ(f.write_blob(Blob{1, 2, 3, 4}, 2), 2) << "an explicit chunk is honoured";
  EXPECT_EQ(f.writeall_blob(Blob{5}), 1);
  EXPECT_EQ(f.length(), 120004);
  f.close();
  EXPECT_EQ(get("w.bin").size(), 120004u);
  EXPECT_EQ(get("w.bin").substr(120001), std::string("\x01\x02\x05"));
}

TEST_F(FileTest, ReadAll) {
  u_nv_file f = make();
  put("empty.txt", "");
  ASSERT_TRUE(f.open("\\empty.txt", filemode::streammode));
  Blob b{1};
  EXPECT_EQ(f.readall(b), -100) << "an empty file is read whole";
  EXPECT_TRUE(b.empty());
  f.close();

  put("ten.txt", "0123\n56789");
  ASSERT_TRUE(f.open("\\ten.txt"));
  std::string s;
  EXPECT_EQ(f.readall(s), -100) << "whole file, also in line mode";
  EXPECT_EQ(s, "0123\n56789");
  EXPECT_EQ(f.seek(3, seektype::frombeginning), 3);
  EXPECT_EQ(f.readall(s), -1) << "from the middle the whole length cannot be read";
  EXPECT_EQ(s, "3\n56789");
  EXPECT_EQ(f.seek(-2, seektype::fromend), 8);
  EXPECT_EQ(f.seek(1, seektype::fromcurrent), 9);
  EXPECT_EQ(f.seek(-100, seektype::frombeginning), -1);
  EXPECT_EQ(f.getlasterror(), 87);
}

// ---- handles ------------------------------------------------------------------------------------

TEST_F(FileTest, Handles) {
  put("h.txt", "hello");
  u_nv_file f = make();
  ASSERT_TRUE(f.open("\\h.txt", filemode::streammode));
  std::int32_t dup = f.getduplicatehandle();
  ASSERT_GE(dup, 0);
  EXPECT_EQ(::fcntl(dup, F_GETFD) & FD_CLOEXEC, 0) << "the duplicate is inheritable";
  EXPECT_EQ(::fcntl(*f.gethandle(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC) << "the handle is not";
  ASSERT_TRUE(f.close());
  EXPECT_EQ(::fcntl(dup, F_GETFD), -1) << "close closes the duplicate";

  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  ASSERT_EQ(::write(p[1], "pipe", 4), 4);
  ::close(p[1]);
  f.sethandle(p[0]);
  EXPECT_TRUE(f.isopen());
  std::string s;
  EXPECT_EQ(f.read(s), 4);
  EXPECT_EQ(s, "pipe");
  EXPECT_EQ(f.read(s), -100);
  EXPECT_TRUE(f.close());
  EXPECT_NE(::fcntl(p[0], F_GETFD), -1) << "the caller's own descriptor stays open";
  ::close(p[0]);
}

// ---- copy, move, rename --------------------------------------------------------------------------

TEST_F(FileTest, CopyMoveRename) {
  struct Case {
    std::string op;
    bool flag;
    bool target_exists;
    bool ok;
    std::int32_t error;
    std::string target_after;
    bool source_after;
    const char* what;
  };
  const Case cases[] = {
      {"copy2", false, true, false, 80, "old", true, "copy with two names refuses a target"},
      {"copy2", false, false, true, 0, "new", true, "copy with two names to a new target"},
      {"copy", false, true, true, 0, "new", true, "copy replacing"},
      {"copy", true, true, false, 80, "old", true, "copy failing when it exists"},
      {"move", true, true, true, 0, "new", false, "move replacing"},
      {"move", false, true, false, 183, "old", true, "move without replacing"},
      {"move", false, false, true, 0, "new", false, "move to a new name"},
      {"rename", false, true, false, 183, "old", true, "rename never replaces"},
      {"rename", false, false, true, 0, "new", false, "rename"},
  };
  for (const Case& c : cases) {
    fs::remove_all(at("d"));
    put("d/src.txt", "new");
    if (c.target_exists) put("d/dst.txt", "old");
    u_nv_file f = make();
    bool ok = c.op == "copy2"  ? f.copy("\\d\\src.txt", "\\d\\dst.txt")
              : c.op == "copy" ? f.copy("\\d\\src.txt", "\\d\\dst.txt", c.flag)
              : c.op == "move" ? f.move("\\d\\src.txt", "\\d\\dst.txt", c.flag)
                               : f.rename("\\d\\src.txt", "dst.txt");
    EXPECT_EQ(ok, c.ok) << c.what;
    if (!c.ok) {
      EXPECT_EQ(f.getlasterror(), c.error) << c.what;
    }
    EXPECT_EQ(get("d/dst.txt"), c.target_after) << c.what;
    EXPECT_EQ(fs::exists(at("d/src.txt")), c.source_after) << c.what;
    std::size_t files = 0;
    for (auto& e : fs::directory_iterator(at("d"))) files += e.is_regular_file();
    EXPECT_EQ(files, (c.source_after ? 1u : 0u) + 1u) << c.what << ": no temporary left behind";
  }
}

TEST_F(FileTest, FailedMoveKeepsTheTarget) {
  put("target.txt", "keep me");
  u_nv_file f = make();
  EXPECT_FALSE(f.move("\\missing.txt", "\\target.txt", true));
  EXPECT_EQ(f.getlasterror(), 2);
  EXPECT_EQ(get("target.txt"), "keep me") << "the target is not deleted before the move";
}

TEST_F(FileTest, CopyKeepsTimesAndRefusesFolders) {
  put("t.txt", "data");
  struct timespec times[2] = {{1500000000, 0}, {1600000000, 500000000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, at("t.txt").c_str(), times, 0), 0);
  u_nv_file f = make();
  ASSERT_TRUE(f.copy("\\t.txt", "\\t2.txt"));
  struct stat st {};
  ASSERT_EQ(::stat(at("t2.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1600000000);
  EXPECT_FALSE(f.copy("\\missing", "\\x"));
  EXPECT_EQ(f.getlasterror(), 2);
  fs::create_directories(at("dir"));
  EXPECT_FALSE(f.copy("\\dir", "\\x"));
  EXPECT_EQ(f.getlasterror(), 5);
  EXPECT_FALSE(f.copy("\\t.txt", "\\nofolder\\x"));
  EXPECT_EQ(f.getlasterror(), 3);
}

TEST_F(FileTest, RenameStaysInItsFolder) {
  put("a/f.txt", "f");
  fs::create_directories(at("b"));
  u_nv_file f = make();
  EXPECT_FALSE(f.rename("\\a\\f.txt", "..\\escaped.txt"));
  EXPECT_EQ(f.getlasterror(), 123);
  EXPECT_FALSE(f.rename("\\a\\f.txt", "\\abs.txt"));
  EXPECT_FALSE(fs::exists(at("escaped.txt")));
  ASSERT_TRUE(f.rename("\\a\\f.txt", "F.TXT")) << "a change of letter case only";
  EXPECT_TRUE(fs::exists(at("a/F.TXT")));
  EXPECT_FALSE(fs::exists(at("a/f.txt")));
  ASSERT_TRUE(f.move("\\a\\F.TXT", "\\a\\f.txt", false));
  EXPECT_TRUE(fs::exists(at("a/f.txt")));
  ASSERT_TRUE(f.rename("\\a\\f.txt", "g.txt", "\\B"));
  EXPECT_EQ(get("b/g.txt"), "f") << "into another folder, its name matched without case";
}

TEST_F(FileTest, CopyNested) {
  put("src/one.txt", "1");
  put("src/sub/two.txt", "2");
  put("src/sub/deeper/three.txt", "3");
  fs::create_directories(at("src/empty"));
  fs::create_directories(at("dst"));
  put("dst/one.txt", "old");
  u_nv_file f = make();
  EXPECT_EQ(f.copynested("\\src", "\\dst"), 0);
  EXPECT_EQ(get("dst/one.txt"), "1") << "files are replaced";
  EXPECT_EQ(get("dst/sub/two.txt"), "2");
  EXPECT_EQ(get("dst/sub/deeper/three.txt"), "3");
  EXPECT_TRUE(fs::is_directory(at("dst/empty")));
  EXPECT_EQ(f.copynested("\\src\\", "\\dst\\"), 0) << "again, over the existing tree";
  EXPECT_EQ(f.copynested("\\src", "\\src\\sub\\inner"), -1) << "into itself";
  EXPECT_EQ(f.getlasterror(), 87);
  EXPECT_EQ(f.copynested("\\src", "\\nowhere"), -1) << "a failure is reported";
}

// ---- folders and listings ----------------------------------------------------------------------

TEST_F(FileTest, Directories) {
  u_nv_file f = make();
  EXPECT_TRUE(f.createdirectory("\\made"));
  EXPECT_TRUE(f.directoryexists("\\MADE"));
  EXPECT_FALSE(f.createdirectory("\\made"));
  EXPECT_EQ(f.getlasterror(), 183);
  EXPECT_FALSE(f.createdirectory("\\a\\b"));
  EXPECT_EQ(f.getlasterror(), 3) << "one level only";
  put("file.txt", "x");
  EXPECT_TRUE(f.exists("\\FILE.txt"));
  EXPECT_FALSE(f.exists("\\made")) << "a folder is no file";
  EXPECT_FALSE(f.directoryexists("\\file.txt"));
  EXPECT_FALSE(f.remove("\\made"));
  EXPECT_EQ(f.getlasterror(), 5);
  EXPECT_FALSE(f.remove("\\gone.txt"));
  EXPECT_EQ(f.getlasterror(), 2);
  EXPECT_TRUE(f.remove("\\file.txt"));
  EXPECT_FALSE(f.exists("\\file.txt"));
}

TEST_F(FileTest, Listings) {
  put("list/b.TXT", "");
  put("list/a.txt", "");
  put("list/c.pdf", "");
  put("list/[x].txt", "");
  fs::create_directories(at("list/sub"));
  struct Case {
    std::string pattern;
    std::vector<std::string> names;
    const char* what;
  };
  const Case cases[] = {
      {"\\list\\*", {".", "..", "[x].txt", "a.txt", "b.TXT", "c.pdf", "sub"}, "everything, in order"},
      {"\\LIST\\*.txt", {"[x].txt", "a.txt", "b.TXT"}, "letter case ignored"},
      {"\\list\\?.pdf", {"c.pdf"}, "question mark"},
      {"\\list\\[x].txt", {"[x].txt"}, "brackets are plain characters"},
      {"\\list\\*.*", {".", "..", "[x].txt", "a.txt", "b.TXT", "c.pdf", "sub"}, "star dot star"},
      {"\\list\\sub", {"sub"}, "a plain name"},
  };
  for (const Case& c : cases) {
    u_nv_file f = make();
    std::vector<std::string> got;
    std::string name;
    if (f.dirlist(c.pattern, name)) {
      got.push_back(name);
      while (f.dirlist(name)) got.push_back(name);
      EXPECT_EQ(f.getlasterror(), 18) << c.what;
    }
    EXPECT_EQ(got, c.names) << c.what;
  }
  u_nv_file f = make();
  std::string name = "unchanged";
  EXPECT_FALSE(f.dirlist("\\list\\*.doc", name));
  EXPECT_EQ(f.getlasterror(), 2);
  EXPECT_FALSE(f.dirlist("\\nolist\\*", name));
  EXPECT_EQ(f.getlasterror(), 3);
  EXPECT_EQ(name, "unchanged");
  EXPECT_FALSE(f.dirlist(name)) << "no listing in progress";
  ASSERT_TRUE(f.dirlist("\\*", name));
  EXPECT_NE(name, ".") << "the drive root has no . and ..";
}

TEST_F(FileTest, CurrentDirectory) {
  fs::create_directories(at("work/here"));
  u_nv_file f = make();
  EXPECT_EQ(f.getcurrentdirectory(), "C:\\");
  EXPECT_EQ(f.setcurrentdirectory("\\work\\here"), 1);
  EXPECT_EQ(f.getcurrentdirectory(), "C:\\work\\here");
  put("work/here/rel.txt", "r");
  EXPECT_TRUE(f.exists("rel.txt")) << "relative names start at the object's current folder";
  EXPECT_EQ(f.getfullpathname("rel.txt"), "C:\\work\\here\\rel.txt");
  EXPECT_EQ(f.setcurrentdirectory("\\missing"), -1);
  EXPECT_EQ(f.getlasterror(), 2);
  EXPECT_EQ(f.setcurrentdirectory("\\work\\here\\rel.txt"), -1);
  EXPECT_EQ(f.getlasterror(), 267);
}

TEST_F(FileTest, TempPath) {
  u_nv_file_temp_paths session;
  u_nv_file f(drive_, &session);
  EXPECT_EQ(f.gettemppath(), "\\QUORIN\\TEMP\\");
  EXPECT_TRUE(fs::is_directory(at("QUORIN/TEMP")));
  f.ib_exportacao_fatura = true;
  EXPECT_EQ(f.gettemppath(), "\\QUORIN\\TEMP_TISS\\");
  EXPECT_TRUE(fs::is_directory(at("QUORIN/TEMP_TISS")));
  f.ib_exportacao_fatura = false;
  EXPECT_EQ(f.gettemppath(), "\\QUORIN\\TEMP\\");
  EXPECT_EQ(session.ss_temp_path, "\\QUORIN\\TEMP\\");
  EXPECT_EQ(session.ss_temp_path_exportacao, "\\QUORIN\\TEMP_TISS\\");

  // Another session finds an existing folder whatever its spelling on disk.
  TempFolder other;
  fs::create_directories(other.path() / "quorin" / "temp");
  u_nv_file g(platform::win::DriveMap::at(other.path(), other.path()));
  g.ib_exportacao_fatura = true;
  EXPECT_EQ(g.gettemppath(), "\\QUORIN\\TEMP_TISS\\");
  g.ib_exportacao_fatura = false;
  EXPECT_EQ(g.gettemppath(), "\\QUORIN\\TEMP\\");
  EXPECT_FALSE(fs::exists(other.path() / "QUORIN" / "TEMP")) << "\\QUORIN\\TEMP\\ is quorin/temp";
  EXPECT_TRUE(fs::is_directory(other.path() / "quorin" / "TEMP_TISS"));
}

TEST_F(FileTest, FileTimes) {
  put("times.txt", "t");
  // 2020-05-06 07:08:09.123 UTC and 2021-01-02 03:04:05.999 UTC
  struct timespec times[2] = {{1609556645, 999000000}, {1588748889, 123456789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, at("times.txt").c_str(), times, 0), 0);
  u_nv_file f = make();
  platform::rt::DateTime created, accessed, written;
  ASSERT_TRUE(f.gettimes("\\times.txt", created, accessed, written));
  EXPECT_EQ(written.to_string(), "2020-05-06 07:08:09.123000");
  EXPECT_EQ(accessed.to_string(), "2021-01-02 03:04:05.999000");
  EXPECT_GT(created.date.year, 2000);
  platform::rt::DateTime untouched = written;
  EXPECT_FALSE(f.gettimes("\\none.txt", created, accessed, written));
  EXPECT_EQ(written, untouched);
}

TEST_F(FileTest, NoVersionResourcesAndNoDesktop) {
  put("prog.exe", "MZ");
  u_nv_file f = make();
  stc_file_version_info info;
  EXPECT_FALSE(f.getfileversioninfo("\\prog.exe", info));
  EXPECT_EQ(f.getlasterror(), 50);
  EXPECT_FALSE(f.getfileversioninfo("\\none.exe", info));
  EXPECT_EQ(f.getlasterror(), 2);
  EXPECT_FALSE(f.getfileversioninfo(info));
  std::string folder;
  EXPECT_FALSE(f.browseforfolder("t", "\\", folder));
  EXPECT_EQ(f.getdesktoppath(), std::nullopt);
  EXPECT_EQ(f.getmydocumentspath(), std::nullopt);
}

TEST_F(FileTest, DirChanges) {
  fs::create_directories(at("watch/sub"));
  u_nv_file f = make();
  // The writer goes on until the wait has seen something, so the test cannot depend on whether
  // the watch was in place before the first write.
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; !done; ++i) {
      for (int k = 0; k < 3; ++k) put("watch/a.txt", "x" + std::to_string(i));
      put("watch/b.txt", "y");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  std::vector<std::string> changes{"stale"};
  bool ok = f.dirchanges("\\WATCH", changes);
  done = true;
  writer.join();
  ASSERT_TRUE(ok);
  ASSERT_FALSE(changes.empty());
  for (const std::string& name : changes) {
    EXPECT_TRUE(name == "a.txt" || name == "b.txt") << name;
    EXPECT_EQ(std::count(changes.begin(), changes.end(), name), 1) << "one entry per name";
  }

  // Changes made between two waits are reported by the next one.
  put("watch/c.txt", "z");
  put("watch/sub/ignored.txt", "not in this folder");
  std::vector<std::string> next;
  bool seen_c = false;
  for (int tries = 0; tries < 100 && !seen_c; ++tries) {
    ASSERT_TRUE(f.dirchanges(next));
    seen_c = std::find(next.begin(), next.end(), "c.txt") != next.end();
    EXPECT_EQ(std::count(next.begin(), next.end(), "ignored.txt"), 0);
  }
  EXPECT_TRUE(seen_c);

  u_nv_file g = make();
  EXPECT_FALSE(g.dirchanges(next)) << "no folder watched yet";
  EXPECT_EQ(g.getlasterror(), 6);
  EXPECT_FALSE(g.dirchanges("\\nowatch", next));
  EXPECT_EQ(g.getlasterror(), 2);
  put("plain.txt", "");
  EXPECT_FALSE(g.dirchanges("\\plain.txt", next));
  EXPECT_EQ(g.getlasterror(), 267);
}

// A copy writes a temporary file beside its target and renames it into place: the watch
// reports the target's name (the rename), never the temporary one.
TEST_F(FileTest, DirChangesReportsACopyUnderItsTargetName) {
  fs::create_directories(at("inbox"));
  put("outside.txt", "payload");
  u_nv_file f = make();
  std::atomic<bool> done{false};
  std::thread copier([&] {
    u_nv_file g = make();
    while (!done) {
      EXPECT_TRUE(g.copy("\\outside.txt", "\\inbox\\landed.txt", false));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  std::vector<std::string> changes;
  bool ok = f.dirchanges("\\inbox", changes);
  bool landed = ok && std::find(changes.begin(), changes.end(), "landed.txt") != changes.end();
  for (int tries = 0; ok && !landed && tries < 100; ++tries) {
    for (const std::string& name : changes) EXPECT_EQ(name, "landed.txt") << "temporary name reported";
    ok = f.dirchanges(changes);
    landed = ok && std::find(changes.begin(), changes.end(), "landed.txt") != changes.end();
  }
  done = true;
  copier.join();
  ASSERT_TRUE(ok);
  EXPECT_TRUE(landed);
  for (const std::string& name : changes) EXPECT_EQ(name, "landed.txt") << "temporary name reported";
}

// ---- paths --------------------------------------------------------------------------------------

TEST_F(FileTest, PathFunctions) {
  u_nv_file f = make();
  std::string folder = "x", name = "y";
  EXPECT_EQ(f.splitfullpathname(std::string("C:\\a\\b.txt"), folder, name), 1);
  EXPECT_EQ(folder, "C:\\a");
  EXPECT_EQ(name, "b.txt");
  EXPECT_EQ(f.splitfullpathname(std::string("b.txt"), folder, name), 1);
  EXPECT_EQ(folder, "");
  EXPECT_EQ(name, "b.txt");
  folder = "kept";
  EXPECT_EQ(f.splitfullpathname(std::nullopt, folder, name), std::nullopt);
  EXPECT_EQ(folder, "kept");

  EXPECT_EQ(f.addbackslash("C:\\a"), "C:\\a\\");
  EXPECT_EQ(f.addbackslash("C:\\a\\"), "C:\\a\\");

  struct Ext {
    const char* path;
    const char* ext;
  };
  for (const Ext& e : {Ext{"C:\\a\\b.txt", ".txt"}, Ext{"C:\\a.d\\b", ""}, Ext{"a.tar.gz", ".gz"},
                       Ext{"file.", "."}, Ext{"a.b c", ""}, Ext{"", ""}})
    EXPECT_EQ(f.findextension(e.path), e.ext) << e.path;

  EXPECT_EQ(f.getfullpathname("\\quorin\\quorin.ini"), "C:\\quorin\\quorin.ini");
  put("Exists.txt", "");
  EXPECT_EQ(f.getlongpathname("\\exists.txt"), "\\exists.txt");
  EXPECT_EQ(f.getlongpathname("\\none.txt"), std::string(255, ' '));
}

TEST_F(FileTest, PathFindOnPath) {
  put("tools/tool.cfg", "");
  u_nv_file f = make();
  std::string file = "TOOL.cfg";
  EXPECT_TRUE(f.pathfindonpath(file, {"\\nothing", "\\tools"}));
  EXPECT_EQ(file, "C:\\tools\\TOOL.cfg");
  file = "sh";
  EXPECT_TRUE(f.pathfindonpath(file)) << "found in the folders of PATH";
  EXPECT_EQ(file.front(), '/');
  file = "no-such-program-here";
  EXPECT_FALSE(f.pathfindonpath(file));
  EXPECT_EQ(file, "no-such-program-here");
}

// A Windows program name ("tool.exe") finds the program without the ending, in the extra folders
// and on PATH, exactly where createprocess finds it; a plain data file is no program for it.
TEST_F(FileTest, PathFindOnPathFindsWhatCreateProcessRuns) {
  auto program = [&](const std::string& rel) {
    put(rel, "#!/bin/sh\nexit 0\n");
    fs::permissions(at(rel), fs::perms::owner_all);
  };
  program("tools/quorin-findme");
  program("bin/quorin-onpath");
  put("tools/quorin-data", "not a program");
  const char* old_path = std::getenv("PATH");
  const std::string saved = old_path ? old_path : "";
  ::setenv("PATH", (at("bin").string() + ":" + saved).c_str(), 1);

  u_nv_file f = make();
  struct Case {
    const char* name;
    std::vector<std::string> dirs;
    std::optional<std::string> found;
    const char* what;
  };
  const Case cases[] = {
      {"quorin-findme.exe", {"\\tools"}, "C:\\tools\\quorin-findme", "Windows name in an extra folder"},
      {"QUORIN-FINDME.EXE", {"\\tools"}, "C:\\tools\\QUORIN-FINDME", "any letter case, kept as given"},
      {"quorin-onpath.exe", {}, at("bin/quorin-onpath").lexically_normal().string(), "Windows name on PATH"},
      {"quorin-data.exe", {"\\tools"}, std::nullopt, "a data file is no program"},
      {"quorin-nothing.exe", {"\\tools"}, std::nullopt, "nothing of that name"},
  };
  for (const Case& c : cases) {
    std::string file = c.name;
    EXPECT_EQ(f.pathfindonpath(file, c.dirs), c.found.has_value()) << c.what;
    EXPECT_EQ(file, c.found.value_or(c.name)) << c.what;
  }
  u_nv_process p;
  EXPECT_EQ(p.createprocess("quorin-onpath.exe", "", false), 1) << "the same name runs";
  EXPECT_EQ(p.waitterminate(10000), 1);
  ::setenv("PATH", saved.c_str(), 1);
}

TEST(FileDrive, DefaultObjectUsesQuorinDrive) {
  TempFolder tmp;
  const char* old = std::getenv("QUORIN_DRIVE");
  std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  ::setenv("QUORIN_DRIVE", tmp.path().c_str(), 1);
  {
    u_nv_file f;
    EXPECT_EQ(f.gettemppath(), "\\QUORIN\\TEMP\\");
    ASSERT_TRUE(f.open("\\quorin\\temp\\x.txt", filemode::streammode, fileaccess::write));
    EXPECT_EQ(f.write(std::string("drive")), 5);
  }
  if (saved)
    ::setenv("QUORIN_DRIVE", saved->c_str(), 1);
  else
    ::unsetenv("QUORIN_DRIVE");
  EXPECT_EQ(read_bytes(tmp.path() / "QUORIN" / "TEMP" / "x.txt"), "drive")
      << "one folder for both spellings";
}

}  // namespace
}  // namespace quorin
