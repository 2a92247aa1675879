// The receipt as a page reaches it: "orvex11.ucom_txt" created by ProgID through comhost, its
// template selected and uof_get_html called late bound on a payment written with plain SQL (a
// minor's responsible as payer), over SQLite under the test's drive with a fixed clock.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/db/transaction.h"
#include "schema/schema.h"
#include "templates/receipt_fixture_test.h"
#include "tools/comhost/comhost.h"
#include "tools/comhost/comhost_test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace quorin::comhost::testing;
namespace receipt = quorin::testing::receipt;

// `text` as a JSON string the way comhost writes results.
std::string json(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// comhost run in process, in a child of the test program: the child reports its status and
// output through a pipe and ends without the exit handlers. (This compiler's leak checker fails
// at exit, reading a bogus thread-local block, in a program that filled a receipt through the
// HTML helper module; the child's exit skips that check, the parent's still runs.)
Outcome comhost_in_child(const std::vector<std::string>& args) {
  int fds[2];
  if (::pipe(fds) != 0) return {-1, "", "pipe"};
  const pid_t pid = ::fork();
  if (pid < 0) return {-1, "", "fork"};
  if (pid == 0) {
    ::close(fds[0]);
    Outcome o = comhost(args);
    const std::string text = std::to_string(o.status) + "\n" + o.out + "\x1e" + o.err;
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(fds[1], text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  const auto nl = text.find('\n'), sep = text.rfind('\x1e');
  if (nl == std::string::npos || sep == std::string::npos || sep < nl) return {-1, text, "the child gave no answer"};
  return {std::stoi(text.substr(0, nl)), text.substr(nl + 1, sep - nl - 1), text.substr(sep + 1)};
}

class ComhostReceiptTest : public DriveTest {
 protected:
  ComhostReceiptTest() : DriveTest("quorin-comhost-receipt-") {}
  void SetUp() override {
    DriveTest::SetUp();
    ::setenv("QUORIN_CLOCK", "2024-06-12 10:00:00", 1);
    fs::create_directories(drive_ / "quorin");
    std::ofstream(drive_ / "quorin" / "quorin.ini")
        << "[quorin]\ndbms=SQLITE\nDatabase=\\quorin\\app.db\ndbparm=Create='Yes',Timeout=1000\n";
    db.dbms = "SQLITE";
    db.database = (drive_ / "quorin" / "app.db").string();
    db.dbparm = "Create='Yes'";
    db.connect();
    ASSERT_EQ(db.sqlcode, 0) << db.sqlerrtext;
    quorin::apply_schema(db);
    for (const std::string& sql : receipt::payment_rows()) {
      db.execute(sql);
      ASSERT_EQ(db.sqlcode, 0) << sql << ": " << db.sqlerrtext;
    }
    db.execute("INSERT INTO wtxt (wtxt_nome, wtxt_parag, wtxt_texto) VALUES ('RECIBO', 1, ?)",
               {platform::rt::Value::string(receipt::html_template())});
    ASSERT_EQ(db.sqlcode, 0) << db.sqlerrtext;
    db.commit();
  }
  void TearDown() override {
    ::unsetenv("QUORIN_CLOCK");
    db.disconnect();
    DriveTest::TearDown();
  }
  platform::db::Transaction db;
};

TEST_F(ComhostReceiptTest, TheReceiptOfAMinorsResponsible) {
  ASSERT_EQ(comhost({"register", QUORIN_ORVEX_MODULE}).status, 0);
  ASSERT_EQ(comhost({"register", QUORIN_HTML_MODULE}).status, 0);
  Outcome r = comhost_in_child({"call", "orvex11.ucom_txt", "--session", "APP_NAME=tellavo", "--session", "userLoged=caixa1", "--",
                       "uof_set_txt", "RECIBO", "1", "--", "uof_get_html", "124", "2", "0", "0"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find(line("uof_get_html", json(receipt::table(receipt::minor_receipt())))), std::string::npos)
      << r.out;

  // A payment that cannot be read answers no receipt, with the reason in the message list.
  db.execute("ALTER TABLE rdi RENAME COLUMN rdi_forma_pag TO rdi_forma");
  ASSERT_EQ(db.sqlcode, 0) << db.sqlerrtext;
  db.commit();
  Outcome failed = comhost_in_child({"call", "orvex11.ucom_txt", "--session", "APP_NAME=tellavo", "--", "uof_set_txt", "RECIBO",
                            "1", "--", "uof_get_html", "124", "2", "0", "0", "--", "i_smensagem"});
  EXPECT_NE(failed.out.find(line("uof_get_html", "\"\"")), std::string::npos) << failed.out;
  EXPECT_NE(failed.out.find("Erro lendo os itens do recibo."), std::string::npos) << failed.out;
}

}  // namespace
