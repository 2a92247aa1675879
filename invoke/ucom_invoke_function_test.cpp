// The invocation component as a page reaches it: created by ProgID through comhost in process,
// called late bound in an object context with ASP values, over a drive with a settings file, a
// SQLite database, the test library "invoke_teste.pbd" (its classes.so) and the real worker
// program installed under "\quorin\libs\". In process: an unknown class, a function's results
// through get, the form import with cleaning on and off, the member layout. In the background:
// invoke_async starts the worker, the test polls the progress file as a page does until the run
// ends, and reads the function's results or its error; a missing worker gives the start error;
// no exchange file is left behind and no child process is left running.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/db/transaction.h"
#include "platform/win/codepage.h"
#include "schema/schema.h"
#include "tools/comhost/comhost_test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace quorin::comhost::testing;
using Items = std::vector<std::pair<std::string, std::string>>;

// The text of a JSON string starting at `at` (just after its opening quote).
std::string json_text(const std::string& s, std::size_t at) {
  std::string out;
  for (std::size_t i = at; i < s.size() && s[i] != '"'; ++i) {
    if (s[i] != '\\') {
      out += s[i];
      continue;
    }
    const char e = s[++i];
    switch (e) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': out += static_cast<char>(std::stoi(s.substr(i + 1, 4), nullptr, 16)); i += 4; break;
      default: out += e;
    }
  }
  return out;
}

// The text result of the n-th line of `member` (0 the first).
std::string result_of(const std::string& out, const std::string& member, int n = 0) {
  std::size_t at = 0;
  for (int k = 0; k <= n; ++k) {
    at = out.find("{\"member\": \"" + member + "\", \"status\": 0, \"result\": \"", at);
    if (at == std::string::npos) return "<no line>";
    if (k < n) ++at;
  }
  return json_text(out, out.find("\"result\": \"", at) + 11);
}

// The text of an XML element's content: the five named entities and numeric references (ASCII).
std::string xml_text(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out += s[i];
      continue;
    }
    const std::size_t end = s.find(';', i);
    const std::string name = s.substr(i + 1, end - i - 1);
    if (name == "lt") out += '<';
    else if (name == "gt") out += '>';
    else if (name == "amp") out += '&';
    else if (name == "apos") out += '\'';
    else if (name == "quot") out += '"';
    else if (!name.empty() && name[0] == '#') out += static_cast<char>(std::stoi(name.substr(1)));
    i = end;
  }
  return out;
}

// The items of a message list's XML (id and text), read by hand: the tests read what a page
// reads, without the library's own reader.
Items items(const std::string& xml) {
  Items found;
  auto field = [&](std::size_t from, const std::string& tag, std::size_t& end) {
    const std::size_t open = xml.find("<" + tag + ">", from);
    const std::size_t empty = xml.find("<" + tag + "/>", from);
    if (empty != std::string::npos && (open == std::string::npos || empty < open)) {
      end = empty + tag.size() + 3;
      return std::string();
    }
    const std::size_t start = open + tag.size() + 2;
    end = xml.find("</" + tag + ">", start);
    return xml_text(xml.substr(start, end - start));
  };
  for (std::size_t at = xml.find("<it>"); at != std::string::npos; at = xml.find("<it>", at + 1)) {
    std::size_t end = 0;
    const std::string id = field(at, "id", end);
    const std::string tx = field(end, "tx", end);
    found.emplace_back(id, tx);
  }
  return found;
}

std::string item(const Items& list, const std::string& id) {
  for (const auto& [k, v] : list)
    if (k == id) return v;
  return "<missing>";
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class InvokeComhost : public DriveTest {
 protected:
  InvokeComhost() : DriveTest("quorin-invoke-") {}
  void SetUp() override {
    DriveTest::SetUp();
    fs::create_directories(drive_ / "quorin" / "temp");
    for (const char* db : {"app.db", "outro.db"}) {
      platform::db::Transaction setup;
      setup.dbms = "SQLITE";
      setup.database = (drive_ / "quorin" / db).string();
      setup.dbparm = "Create='Yes'";
      setup.connect();
      EXPECT_EQ(setup.sqlcode, 0) << setup.sqlerrtext;
    }
    std::ofstream(drive_ / "quorin" / "quorin.ini")
        << "[quorin]\ndbms=SQLITE\nDatabase=\\quorin\\app.db\ndbparm=Create='Yes',Timeout=1000\n";
    install_test_library("invoke_teste.pbd", QUORIN_INVOKE_TEST_LIBRARY);
    ASSERT_EQ(comhost({"register", QUORIN_ORVEX_MODULE}).status, 0);
  }
  void install_worker(const std::string& name) {
    fs::create_directories(drive_ / "quorin" / "libs");
    fs::create_symlink(QUORIN_INVOKE_WORKER, drive_ / "quorin" / "libs" / name);
  }
  Outcome call(std::vector<std::string> args) {
    std::vector<std::string> all = {"call", "orvex11.ucom_invoke_function", "--session", "APP_NAME=tellavo",
                                    "--session", "userLoged=ANA", "--session", "gr_ses_id=42",
                                    "--server", "SERVER_NAME=web1", "--server", "SERVER_PORT=8080"};
    all.insert(all.end(), args.begin(), args.end());
    return comhost(all);
  }
  // Polls the progress file, as a page does, until the run has ended (status other than "1").
  Items wait_for_end(const std::string& file) {
    const fs::path path = drive_ / "quorin" / "temp" / file;
    for (int i = 0; i < 1200; ++i) {
      if (fs::exists(path)) {
        // The file is ISO-8859-1, as its declaration says.
        Items now = items(platform::win::latin1_to_utf8(read_file(path)));
        EXPECT_FALSE(now.empty()) << "a page never reads half a file";
        if (item(now, "status") != "1") return now;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "the worker did not end";
    return {};
  }
  // Waits until the worker's process is gone (reaped by the component's process object).
  static bool gone(int pid) {
    for (int i = 0; i < 1200; ++i) {
      if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  std::vector<std::string> temp_files() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(drive_ / "quorin" / "temp")) names.push_back(e.path().filename());
    return names;
  }
};

TEST_F(InvokeComhost, InvokeOfAnUnknownClassAnswersOneErrorMessage) {
  Outcome o = call({"--", "invoke", "n_cst_nao_existe", "invoke_teste.pbd"});
  ASSERT_EQ(o.status, 0) << o.out << o.err;
  const std::string xml = result_of(o.out, "invoke");
  EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"no\"?><msg>", 0), 0u) << xml;
  EXPECT_NE(xml.find("<tp>2</tp>"), std::string::npos) << xml;
  EXPECT_EQ(items(xml), (Items{{"", "A classe 'n_cst_nao_existe' não foi encontrada."}}));
}

TEST_F(InvokeComhost, InvokeExRunsTheFunctionAndGetReadsItsResults) {
  Outcome o = call({"--", "add", "valor", "abc", "--", "invoke_ex", "n_cst_invoke_teste", "invoke_teste.pbd", "--",
                    "get", "eco", "--", "get", "assync", "--", "get", "conectado", "--", "get", "nada", "--",
                    "invoke", "n_cst_invoke_teste", "invoke_teste.pbd"});
  ASSERT_EQ(o.status, 0) << o.out << o.err;
  EXPECT_NE(o.out.find(line("invoke_ex", "\"\"")), std::string::npos) << o.out;
  EXPECT_EQ(result_of(o.out, "get", 0), "abc");
  EXPECT_EQ(result_of(o.out, "get", 1), "N") << "in process, not the worker";
  EXPECT_EQ(result_of(o.out, "get", 2), "S") << "the component's connection";
  EXPECT_EQ(result_of(o.out, "get", 3), "") << "a missing key (null) reaches the page as an empty text";
  const Items out = items(result_of(o.out, "invoke"));
  EXPECT_EQ(item(out, "eco"), "abc");
  EXPECT_EQ(item(out, "login"), "ANA");

  Outcome failed = call({"--", "add", "modo", "falha", "--", "invoke_ex", "n_cst_invoke_teste", "invoke_teste.pbd"});
  EXPECT_EQ(result_of(failed.out, "invoke_ex"), "Falha proposital da função de teste.") << failed.out;
}

TEST_F(InvokeComhost, FormImportCleansValuesUnlessCleaningIsSwitchedOff) {
  struct Case {
    bool clean;
    const char* expected;
  };
  for (const Case c : {Case{true, "1 OR 1=1"}, Case{false, "SELECT 1 OR 1=1"}}) {
    SCOPED_TRACE(c.clean);
    std::vector<std::string> args = {"--form", "valor=SELECT 1 OR 1=1", "--query", "modo=eco"};
    if (!c.clean) args.insert(args.end(), {"--", "uof_set_sanitize_params", "false"});
    args.insert(args.end(), {"--", "import_form_vars", "--", "import_get_vars", "--", "invoke_ex",
                             "n_cst_invoke_teste", "invoke_teste.pbd", "--", "get", "eco"});
    Outcome o = call(args);
    ASSERT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_EQ(result_of(o.out, "get"), c.expected);
  }
}

TEST_F(InvokeComhost, MembersInTheirOrderThenTheComponentBase) {
  Outcome o = comhost({"classes"});
  ASSERT_EQ(o.status, 0) << o.err;
  const std::size_t at = o.out.find("orvex11.ucom_invoke_function\t");
  ASSERT_NE(at, std::string::npos) << o.out;
  const std::string mine = o.out.substr(at, o.out.find("\norvex11.", at) - at);
  std::size_t last = 0;
  for (const char* member :
       {"\t1\tget\ti_smensagem()", "\t2\tget\ti_busarodbc()", "\t3\tput\ts_isassync(value)",
        "\t4\tmethod\tinvoke(as_obj, as_lib)", "\t5\tmethod\tadd(as_key, as_value)",
        "\t6\tmethod\timport_form_vars()", "\t7\tmethod\timport_get_vars()", "\t8\tmethod\tget(as_id)",
        "\t9\tmethod\tinvoke_async(as_obj, as_lib)", "\t10\tmethod\tchange_database_trans(as_ini)",
        "\t11\tmethod\tinvoke_ex(as_obj, as_lib)", "\t12\tmethod\tuof_set_sanitize_params(p_bsanitize_params)",
        "\t13\tmethod\tdebugstart()", "\t43\tmethod\tuof_set_prefix(as_prefix)"}) {
    const std::size_t found = mine.find(member, last);
    ASSERT_NE(found, std::string::npos) << member << "\n" << mine;
    last = found;
  }
  EXPECT_EQ(mine.find("\t44\t"), std::string::npos) << mine;
  // The other library has the class too.
  ASSERT_EQ(comhost({"register", QUORIN_QUORIN_MODULE}).status, 0);
  Outcome other = comhost({"call", "quorin11.ucom_invoke_function", "--", "add", "valor", "x", "--", "invoke_ex",
                           "n_cst_invoke_teste", "invoke_teste.pbd", "--", "get", "eco"});
  ASSERT_EQ(other.status, 0) << other.out << other.err;
  EXPECT_EQ(result_of(other.out, "get"), "x");
}

TEST_F(InvokeComhost, InvokeAsyncRunsTheFunctionInTheWorkerAndThePageReadsTheProgressFile) {
  install_worker("tellavo_invoke_function");
  Outcome o = call({"--", "add", "valor", "ção", "--", "add", "modo", "progresso", "--", "invoke_async",
                    "n_cst_invoke_teste", "invoke_teste.pbd"});
  ASSERT_EQ(o.status, 0) << o.out << o.err;
  const Items answer = items(result_of(o.out, "invoke_async"));
  ASSERT_EQ(answer.size(), 2u) << result_of(o.out, "invoke_async");
  const std::string file = item(answer, "file_async");
  const int pid = std::stoi(item(answer, "pid"));
  const Items done = wait_for_end(file);
  EXPECT_EQ(item(done, "status"), "0");
  EXPECT_EQ(item(done, "eco"), "ção");
  EXPECT_EQ(item(done, "assync"), "S");
  EXPECT_EQ(item(done, "login"), "ANA");
  EXPECT_EQ(item(done, "sessao"), "42");
  EXPECT_EQ(item(done, "www_host"), "web1:8080");
  EXPECT_EQ(item(done, "conectado"), "S");
  EXPECT_TRUE(gone(pid)) << "no child process is left running";
  EXPECT_EQ(temp_files(), std::vector<std::string>{file}) << "the exchange file is removed by the worker";
}

TEST_F(InvokeComhost, AFunctionThatThrowsLeavesStatusMinusOneAndItsText) {
  install_worker("tellavo_invoke_function");
  Outcome o = call({"--", "add", "modo", "falha", "--", "invoke_async", "n_cst_invoke_teste", "invoke_teste.pbd"});
  ASSERT_EQ(o.status, 0) << o.out << o.err;
  const Items answer = items(result_of(o.out, "invoke_async"));
  const std::string file = item(answer, "file_async");
  const Items done = wait_for_end(file);
  EXPECT_EQ(done, (Items{{"status", "-1"}, {"erro", "Falha proposital da função de teste."}}));
  EXPECT_TRUE(gone(std::stoi(item(answer, "pid"))));
  EXPECT_EQ(temp_files(), std::vector<std::string>{file});

  // A class the worker must not run: refused there the same way.
  Outcome refused = call({"--", "invoke_async", "ucom_msg", ""});
  const Items answer2 = items(result_of(refused.out, "invoke_async"));
  const Items done2 = wait_for_end(item(answer2, "file_async"));
  EXPECT_EQ(item(done2, "erro"), "A classe 'ucom_msg' não é uma função invocável (uof_gen).");
  EXPECT_TRUE(gone(std::stoi(item(answer2, "pid"))));
}

TEST_F(InvokeComhost, AMissingWorkerGivesTheStartErrorNamingTheChosenProgram) {
  struct Case {
    const char* pb_version;  // nullptr: none
    const char* setting;     // the report-engine setting, nullptr: none
    const char* program;
  };
  const Case cases[] = {
      {"11", "19", "tellavo11_invoke_function"},
      {"19", nullptr, "tellavo19_invoke_function"},
      {nullptr, "19", "tellavo19_invoke_function"},
      {nullptr, nullptr, "tellavo_invoke_function"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    std::ofstream(drive_ / "quorin" / "quorin.ini")
        << "[quorin]\ndbms=SQLITE\nDatabase=\\quorin\\app.db\ndbparm=Create='Yes',Timeout=1000\n"
        << (c.setting ? "[WEB]\nLDO_ENGINE=" + std::string(c.setting) + "\n" : "");
    std::vector<std::string> args;
    if (c.pb_version) args = {"--", "add", "pb_version", c.pb_version};
    args.insert(args.end(), {"--", "invoke_async", "n_cst_invoke_teste", "invoke_teste.pbd"});
    Outcome o = call(args);
    ASSERT_EQ(o.status, 0) << o.out << o.err;
    const Items answer = items(result_of(o.out, "invoke_async"));
    ASSERT_EQ(answer.size(), 1u) << o.out;
    EXPECT_EQ(answer[0].second.rfind("Erro iniciando " + std::string(c.program) + ".\r\n", 0), 0u) << answer[0].second;
    EXPECT_GT(answer[0].second.size(), ("Erro iniciando " + std::string(c.program) + ".\r\n").size())
        << "the system's text follows";
    EXPECT_TRUE(temp_files().empty()) << "no exchange file is left behind";
  }
}

TEST_F(InvokeComhost, TheExchangeFileIsTheUsersAloneAndCarriesTheClientSettingsAndTheRunContext) {
  // A program that reads nothing stands in for the worker, so the exchange file stays.
  fs::create_directories(drive_ / "quorin" / "libs");
  fs::create_symlink("/bin/true", drive_ / "quorin" / "libs" / "tellavo_invoke_function");
  fs::create_directories(drive_ / "quorin" / "webclientes" / "hosp1");
  fs::copy_file(drive_ / "quorin" / "quorin.ini", drive_ / "quorin" / "webclientes" / "hosp1" / "quorin.ini");
  Outcome o = call({"--session", "root=hosp1", "--session", "MM_Username=portal1", "--session-id", "7", "--", "add", "a", "1", "--",
                    "invoke_async", "n_cst_x", "x.pbd"});
  ASSERT_EQ(o.status, 0) << o.out << o.err;
  const Items answer = items(result_of(o.out, "invoke_async"));
  const std::string progress = item(answer, "file_async");
  ASSERT_EQ(progress.substr(progress.size() - 13), ".progress.xml") << progress;
  const std::string exchange = progress.substr(0, progress.size() - 13) + ".xml";
  EXPECT_EQ(exchange.rfind("ANA42_", 0), 0u) << "the name carries the user and the web session";
  const fs::path path = drive_ / "quorin" / "temp" / exchange;
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(read_file(path),
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"no\"?><msg>"
            "<it><id>ini</id><tp>4</tp><tx>C:\\quorin\\webclientes\\hosp1\\quorin.ini</tx></it>"
            "<it><id>a</id><tp>4</tp><tx>1</tx></it>"
            "<it><id>obj</id><tp>4</tp><tx>n_cst_x</tx></it>"
            "<it><id>lib</id><tp>4</tp><tx>x.pbd</tx></it>"
            "<it><id>www_host</id><tp>4</tp><tx>web1:8080</tx></it>"
            "<it><id>async_login</id><tp>4</tp><tx>ANA</tx></it>"
            "<it><id>async_usi_login</id><tp>4</tp><tx>portal1</tx></it>"
            "<it><id>async_sessao</id><tp>4</tp><tx>42</tx></it>"
            "<it><id>async_asp_session_id</id><tp>4</tp><tx>7</tx></it>"
            "</msg>");
  EXPECT_TRUE(gone(std::stoi(item(answer, "pid"))));

  // A form value under a reserved key is refused before any file is written.
  fs::remove(path);
  Outcome refused = call({"--form", "obj=n_cst_outra", "--", "import_form_vars", "--", "invoke_async", "n_cst_x", ""});
  ASSERT_EQ(refused.status, 0) << refused.out << refused.err;
  EXPECT_EQ(items(result_of(refused.out, "invoke_async")),
            (Items{{"", "O parâmetro 'obj' é reservado e não pode ser enviado pela página."}}));
  EXPECT_TRUE(temp_files().empty());
}

TEST_F(InvokeComhost, ChangeDatabaseTransTakesOnlyASettingsFileOfTheSettingsFolder) {
  std::ofstream(drive_ / "quorin" / "outro.ini") << "[quorin]\ndbms=SQLITE\nDatabase=\\quorin\\outro.db\ndbparm=Create='Yes'\n";
  std::ofstream(drive_ / "quorin" / "temp" / "x.ini") << "[quorin]\ndbms=SQLITE\nDatabase=\\quorin\\x.db\ndbparm=Create='Yes'\n";
  Outcome ok = call({"--", "change_database_trans", "\\quorin\\outro.ini", "--", "isconnected", "--",
                     "uof_count_msg_out"});
  ASSERT_EQ(ok.status, 0) << ok.out << ok.err;
  EXPECT_NE(ok.out.find(line("isconnected", "true")), std::string::npos) << ok.out;
  EXPECT_NE(ok.out.find(line("uof_count_msg_out", "0")), std::string::npos) << ok.out;

  Outcome refused = call({"--", "change_database_trans", "\\quorin\\temp\\x.ini", "--", "uof_count_msg_ex_out",
                          "erro", "--", "isconnected"});
  ASSERT_EQ(refused.status, 0) << refused.out << refused.err;
  EXPECT_NE(refused.out.find(line("uof_count_msg_ex_out", "1")), std::string::npos) << refused.out;
  EXPECT_NE(refused.out.find(line("isconnected", "true")), std::string::npos) << "the connection stays";
  EXPECT_FALSE(fs::exists(drive_ / "quorin" / "x.db"));
}

// A pre-invoice processed in the worker by a function invoked by name: the page polls the progress
// file and sees the run in progress (its percentage, status "1"), then its end with the
// function's result; the items are billed, the pre-invoice is totalled and the remote row ends
// "N", all committed by the worker.
TEST_F(InvokeComhost, APreInvoiceProcessedInTheWorkerShowsItsProgressAndEnds) {
  constexpr int orders = 20;
  {
    platform::db::Transaction db;
    db.dbms = "SQLITE";
    db.database = (drive_ / "quorin" / "app.db").string();
    db.connect();
    ASSERT_EQ(db.sqlcode, 0) << db.sqlerrtext;
    quorin::apply_schema(db);
    std::vector<std::string> sql = {
        "INSERT INTO cnv (cnv_cod, cnv_nome, cnv_tab, cnv_caixa_fatura) VALUES ('001', 'Convenio A', 'T1', 'N')",
        "INSERT INTO psv (psv_cod, psv_apel) VALUES (10, 'Dr. Ana')",
        "INSERT INTO ctf (ctf_cod) VALUES ('EX')",
        "INSERT INTO smk (smk_tipo, smk_cod, smk_ctf) VALUES ('EX', '001', 'EX')",
        "INSERT INTO hon (hon_seq, hon_smk_tipo, hon_smk_cod, hon_cc1, hon_pc1) VALUES (1, 'EX', '001', '99999', 100)",
        "INSERT INTO pac (pac_reg, pac_nome) VALUES (1, 'Paciente')",
        "INSERT INTO ini (ini_ing_cod, ini_cod, ini_valor) VALUES ('FATURE', 'REMOTOM', 'S')",
        "INSERT INTO fat (fat_serie, fat_num, fat_stat, fat_cnv, fat_int_amb, fat_tipo_fatura, fat_dini, fat_dfin, "
        "fat_demi) VALUES (1, 1, 'A', '001', 'A', 'E', '2024-06-01 00:00:00', '2024-06-30 00:00:00', "
        "'2024-06-30 00:00:00')"};
    for (int o = 1; o <= orders; ++o) {
      sql.push_back("INSERT INTO osm (osm_serie, osm_num, osm_pac, osm_cnv, osm_str, osm_dthr, osm_mreq, osm_status) "
                    "VALUES (1, " + std::to_string(o) + ", 1, '001', 'PS', '2024-06-05 10:00:00', 10, 'I')");
      sql.push_back("INSERT INTO smm (smm_osm_serie, smm_osm, smm_num, smm_med, smm_str, smm_vlr, smm_qt, smm_tpcod, "
                    "smm_cod, smm_tipo_fatura, smm_sfat, smm_pac_reg) VALUES (1, " + std::to_string(o) +
                    ", 1, 10, 'RAD', 10.5, 1, 'EX', '001', 'E', 'A', 1)");
    }
    for (const std::string& q : sql) {
      db.execute(q);
      ASSERT_EQ(db.sqlcode, 0) << q << ": " << db.sqlerrtext;
    }
    db.commit();
    db.disconnect();
  }
  install_worker("tellavo_invoke_function");
  Outcome o = call({"--", "add", "serie", "1", "--", "add", "numero", "1", "--", "invoke_async",
                    "n_cst_pre_fatura_teste", "invoke_teste.pbd"});
  ASSERT_EQ(o.status, 0) << o.out << o.err;
  const Items answer = items(result_of(o.out, "invoke_async"));
  const std::string file = item(answer, "file_async");
  ASSERT_FALSE(file.empty()) << result_of(o.out, "invoke_async");

  // The run in progress: the function's progress object waits after its first item until the
  // page has seen it.
  const fs::path path = drive_ / "quorin" / "temp" / file;
  std::string during;
  for (int i = 0; i < 1200 && during.empty(); ++i) {
    if (fs::exists(path)) {
      const Items now = items(platform::win::latin1_to_utf8(read_file(path)));
      ASSERT_EQ(item(now, "status"), "1") << "the run ended before the page saw it move: " << item(now, "erro");
      const std::string msg = item(now, "msg");
      if (msg.rfind("Aguarde ... ", 0) == 0) during = msg;
    }
    if (during.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(during, "Aguarde ... 5.0%") << "the first of " << orders << " items";
  std::ofstream(drive_ / "quorin" / "temp" / (file + ".visto")) << "1";

  const Items done = wait_for_end(file);
  EXPECT_EQ(item(done, "status"), "0");
  EXPECT_EQ(item(done, "resultado"), "") << "processed";
  EXPECT_TRUE(gone(std::stoi(item(answer, "pid"))));

  platform::db::Transaction db;
  db.dbms = "SQLITE";
  db.database = (drive_ / "quorin" / "app.db").string();
  db.connect();
  ASSERT_EQ(db.sqlcode, 0) << db.sqlerrtext;
  auto scalar = [&](const std::string& q) {
    platform::db::Row row;
    db.select_into(q, {}, row);
    EXPECT_EQ(db.sqlcode, 0) << q << ": " << db.sqlerrtext;
    return row.empty() || row[0].is_null() ? std::string("<null>") : row[0].to_string();
  };
  EXPECT_EQ(scalar("SELECT fat_stat || ' ' || fat_val || ' ' || fat_sld || ' ' || fat_usr_login FROM fat"),
            "P 210 210 ANA");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM smm WHERE smm_fat_serie = 1 AND smm_fat_num = 1 AND smm_sfat = 'F' AND "
                   "smm_hon_seq = 1 AND smm_yymm = '202406' AND smm_vlr = 10.5"),
            std::to_string(orders));
  EXPECT_EQ(scalar("SELECT ini_valor FROM ini WHERE ini_ing_cod = 'FATURE' AND ini_cod = 'REMOTOM'"), "N");
  db.disconnect();
}

}  // namespace
