// Tests of the Web DataWindow server's own additions over SQLite: the filter members, the
// messages exchanged with service classes and their HTML, drop-down children, query by example,
// a DataWindow from a SELECT, the row helpers, a refused insertion, self-link arguments and AJAX
// mode, column links, weight presets, the HTML repairs, an object from a result set, and the
// interface's DISPIDs.
#include "component/ucom_remote_datawindow.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "base/session_drive.h"
#include "component/uo_webgen.h"
#include "datawindow/u_ds_print.h"
#include "objects/system_library.h"
#include "platform/comrt/typelib.h"
#include "platform/db/session_transaction.h"
#include "platform/dw/result_set.h"
#include "platform/runtime/strings.h"
#include "platform/win/paths.h"
#include "platform/win/temp_folder_test.h"

namespace quorin {
namespace {

namespace rt = platform::rt;
namespace db = platform::db;
namespace fs = std::filesystem;
using Text = std::optional<std::string>;

// Service classes with message lists (the component base's).
class svc_a : public uo_webgen {
  QUORIN_DECLARE_CLASS(svc_a)
};
QUORIN_CLASS(svc_a, uo_webgen) {}
class svc_b : public uo_webgen {
  QUORIN_DECLARE_CLASS(svc_b)
};
QUORIN_CLASS(svc_b, uo_webgen) {}

// A service class that refuses every new row.
class svc_no_insert : public rt::Object {
  QUORIN_DECLARE_CLASS(svc_no_insert)

 public:
  rt::Value novo_start(const std::shared_ptr<nv_datastore>&) { return rt::Value::long_(-1); }
};
QUORIN_CLASS(svc_no_insert, rt::Object) { c.event("novo_start", &svc_no_insert::novo_start, {"ds"}); }

std::string source(const std::string& extra_columns = "", const std::string& extra_controls = "") {
  return "release 10;\ndatawindow(units=0)\n"
         "table(column=(type=long key=yes update=yes updatewhereclause=yes name=id dbname=\"qd_item.id\")\n"
         " column=(type=char(60) update=yes updatewhereclause=yes name=name dbname=\"qd_item.name\")\n"
         " column=(type=long update=yes updatewhereclause=yes name=grp dbname=\"qd_item.grp\")\n" +
         extra_columns +
         " retrieve=\"SELECT id, name, grp FROM qd_item ORDER BY id\" update=\"qd_item\" updatewhere=0"
         " updatekeyinplace=no)\n"
         "column(band=detail id=1 x=\"0\" y=\"0\" height=\"10\" width=\"10\" name=id tabsequence=10)\n"
         "column(band=detail id=2 x=\"0\" y=\"0\" height=\"10\" width=\"10\" name=name tabsequence=20"
         " edit.limit=60)\n" +
         extra_controls;
}

class RemoteDataWindowAdditions : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(tmp.path() / "quorin");
    auto registry = std::make_shared<rt::ClassRegistry>();
    rt::add_classes<nv_datastore, u_ds_print, ucom_msg, ucom_remote_datawindow, svc_a, svc_b, svc_no_insert>(*registry);
    s = std::make_shared<rt::Session>(registry, system_library_list(), "tellavo");
    set_session_drive(*s, platform::win::DriveMap::at(tmp.path()));
    auto& t = db::sqlca(*s);
    t.dbms = "SQLITE";
    t.database = (tmp.path() / "quorin" / "quorin.db").string();
    t.dbparm = "Create='Yes'";
    t.connect();
    ASSERT_EQ(t.sqlcode, 0) << t.sqlerrtext;
    t.execute("CREATE TABLE qd_item (id INTEGER PRIMARY KEY, name VARCHAR(60) NOT NULL, grp INTEGER)");
    t.execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 150)"
              " INSERT INTO qd_item SELECT i, 'item ' || i, CASE WHEN i <= 120 THEN 1 ELSE 2 END FROM n");
    ASSERT_EQ(t.sqlcode, 0) << t.sqlerrtext;
    t.commit();
    dw = s->create_as<ucom_remote_datawindow>("ucom_remote_datawindow");
    dw->activate();
    ASSERT_EQ(dw->create(source()), "");
    ASSERT_EQ(dw->settransobject(), 1);
  }
  std::shared_ptr<uo_webgen> service(std::size_t n) {
    return std::dynamic_pointer_cast<uo_webgen>(dw->datastore()->service_objects().at(n));
  }
  platform::win::testing::TempFolder tmp;
  std::shared_ptr<rt::Session> s;
  std::shared_ptr<ucom_remote_datawindow> dw;
};

TEST_F(RemoteDataWindowAdditions, FilterTable) {
  struct Case {
    const char* current;  // the filter set before, "" for none
    bool cumulative;      // setfiltercumulative, else addfilter
    const char* expr;
    const char* expected;
  };
  const Case cases[] = {
      {"", true, "id > 1", "id > 1"},
      {"grp = 1", true, "id > 1", "id > 1 and ( grp = 1 )"},
      {"", false, "id > 1", "id > 1"},
      {"grp = 1", false, "id > 1", "grp = 1 and id > 1"},
      {"grp = 1 or grp = 2", false, "id > 1", "grp = 1 or grp = 2 and id > 1"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(dw->setfilter(std::string(c.current)), 1);
    const long r = c.cumulative ? dw->setfiltercumulative(std::string(c.expr)) : dw->addfilter(std::string(c.expr));
    EXPECT_EQ(r, 1) << c.expected;
    EXPECT_EQ(dw->describe(std::string("DataWindow.Table.Filter")), c.expected);
  }
  // Neither applies the filter.
  ASSERT_EQ(dw->retrieve(), 150);
  ASSERT_EQ(dw->setfilter(std::string("")), 1);
  EXPECT_EQ(dw->addfilter(std::string("grp = 2")), 1);
  EXPECT_EQ(dw->rowcount(), 150);
  EXPECT_EQ(dw->filter(), 1);
  EXPECT_EQ(dw->rowcount(), 30);
  EXPECT_EQ(dw->setfiltercumulative(std::string("bad (")), -1);
}

TEST_F(RemoteDataWindowAdditions, MessageTable) {
  // No service class: nothing in either direction.
  EXPECT_EQ(dw->uof_get_msg_to_serv_class(), "");
  EXPECT_EQ(dw->uof_get_msg_from_serv_class(), "");
  ASSERT_EQ(dw->setserverserviceclasses(std::string("svc_a")), 1);
  dw->uof_set_msg_to_serv_class(std::string(""));  // adds nothing
  EXPECT_EQ(service(0)->uof_count_msg_in(), 0);
  // One class: its incoming list's text exactly as it gives it.
  auto in = s->create_as<ucom_msg>("ucom_msg");
  in->uof_add_msg_info(std::string("olá"));
  dw->uof_set_msg_to_serv_class(in->uof_tostringex(false));
  EXPECT_EQ(dw->uof_get_msg_to_serv_class(), service(0)->uof_get_msg_obj_in()->uof_tostringex(false));

  ASSERT_EQ(dw->setserverserviceclasses(std::string("svc_a;svc_b")), 1);
  // Two classes without messages: the merged list's text, even empty; from them: nothing.
  auto empty = s->create_as<ucom_msg>("ucom_msg");
  EXPECT_EQ(dw->uof_get_msg_to_serv_class(), empty->uof_tostringex(false));
  EXPECT_EQ(dw->uof_get_msg_from_serv_class(), "");
  // Both argument orders give every class the same data message.
  dw->addmsgdadoin(std::string("k1"), std::string("v1"));
  EXPECT_EQ(dw->uof_add_msg_dado_in(std::string("v2"), std::string("k2")), 1);
  for (std::size_t n = 0; n < 2; ++n) {
    EXPECT_EQ(service(n)->uof_get_msg_dado_in(std::string("k1")), Text("v1"));
    EXPECT_EQ(service(n)->uof_get_msg_dado_in(std::string("k2")), Text("v2"));
  }
  // Outgoing: the first class that has the data value answers; the lists merge in class order.
  service(1)->uof_add_msg_dado_out(std::string("b"), std::string("id"));
  service(0)->uof_add_msg_erro_out(std::string("primeiro"));
  service(1)->uof_add_msg_info_out(std::string("segundo"));
  EXPECT_EQ(dw->uof_get_msg_dado_out(std::string("id")), Text("b"));
  EXPECT_EQ(dw->uof_get_msg_dado_out(std::string("nada")), std::nullopt);
  auto merged = s->create_as<ucom_msg>("ucom_msg");
  ASSERT_EQ(merged->uof_fromstring(dw->uof_get_msg_from_serv_class()), 3);
  EXPECT_EQ(merged->uof_get_msg(1), Text("primeiro"));
  EXPECT_EQ(merged->uof_get_msg(2), Text("b"));
  EXPECT_EQ(merged->uof_get_msg(3), Text("segundo"));
}

TEST_F(RemoteDataWindowAdditions, MessagesAsHtml) {
  ASSERT_EQ(dw->setserverserviceclasses(std::string("svc_a")), 1);
  struct Case {
    std::function<void(uo_webgen&)> add;
    const char* box;  // what the message adds, "" for nothing
  };
  const Case cases[] = {
      {[](uo_webgen& o) { o.uof_add_msg_erro_out(std::string("linha 1\r\nlinha 2")); },
       "<div class='msg error'>linha 1<br />linha 2</div>"},
      {[](uo_webgen& o) { o.uof_add_msg_dado_out(std::string("valor"), std::string("id")); }, ""},
      {[](uo_webgen& o) { o.uof_add_msg_atencao_out(std::string("cuidado\n")); }, "<div class='msg warn'>cuidado<br /></div>"},
      {[](uo_webgen& o) { o.uof_add_msg_sucesso_out(std::string("feito")); }, "<div class='msg sucess'>feito</div>"},
      {[](uo_webgen& o) { o.uof_add_msg_info_out(std::string("   ")); }, ""},
      {[](uo_webgen& o) { o.uof_add_msg_confirmacao_out(std::string("sim?"), std::string("q")); },
       "<div class='msg info'>sim?</div>"},
      {[](uo_webgen& o) { o.uof_add_msg_info_out(std::string("<script>alert('x')</script>")); },
       "<div class='msg info'>&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;</div>"},
  };
  std::string expected;
  for (const auto& c : cases) {
    c.add(*service(0));
    expected += c.box;
    EXPECT_EQ(dw->uof_get_msg(), expected);
  }
  // The component's error text comes last, as one more error box.
  EXPECT_EQ(dw->getitemstring(99, std::string("name")), Text(""));
  const std::string html = dw->uof_get_msg();
  ASSERT_EQ(html.rfind(expected, 0), 0u) << html;
  EXPECT_EQ(html.substr(expected.size()).rfind("<div class='msg error'>", 0), 0u) << html;
}

TEST_F(RemoteDataWindowAdditions, ColumnsWithoutDropDownChild) {
  dw->retrievedddw();  // nothing to retrieve, nothing fails
  EXPECT_EQ(dw->setfilterdddw(std::string("name"), std::string("1 = 1")), -1);
  EXPECT_EQ(dw->filterdddw(std::string("name")), -1);
  EXPECT_EQ(dw->getchildvalues(std::string("name"), std::string("id")), "");
  EXPECT_EQ(dw->retrievedddwex(std::string("name"), std::string("1")), -1);
}

TEST_F(RemoteDataWindowAdditions, DropDownChildren) {
  const fs::path lib = tmp.path() / "lib.pbd";
  fs::create_directories(lib);
  std::ofstream(lib / "d_dddw_grp.srd")
      << "release 10;\ndatawindow(units=0)\n"
         "table(column=(type=long name=code dbname=\"qd_grp.code\")\n"
         " column=(type=char(20) name=label dbname=\"qd_grp.label\")\n"
         " retrieve=\"SELECT code, label FROM qd_grp WHERE code >= :low ORDER BY code\""
         " arguments=((\"low\", number)))\n";
  ASSERT_EQ(s->library_list().add(lib), 1);
  auto& t = db::sqlca(*s);
  t.execute("CREATE TABLE qd_grp (code INTEGER PRIMARY KEY, label VARCHAR(20))");
  t.execute("INSERT INTO qd_grp VALUES (1, 'um'), (2, 'dois'), (3, 'tres')");
  ASSERT_EQ(t.sqlcode, 0) << t.sqlerrtext;
  t.commit();
  ASSERT_EQ(dw->create(source("", "column(band=detail id=3 x=\"0\" y=\"0\" height=\"10\" width=\"10\" name=grp"
                                  " dddw.name=d_dddw_grp dddw.datacolumn=code dddw.displaycolumn=label)\n")),
            "");
  dw->settransobject();
  // Without arguments the child's retrieval fails (its argument is missing); nothing is reported.
  dw->retrievedddw();
  EXPECT_EQ(dw->retrievedddwex(std::string("grp"), std::string("")), 0);
  EXPECT_EQ(dw->retrievedddwex(std::string("grp"), std::string("x")), -1) << "not a number";
  EXPECT_EQ(dw->retrievedddwex(std::string("grp"), std::string("1\\t2")), -1) << "more values than arguments";
  EXPECT_EQ(dw->retrievedddwex(std::string("grp"), std::string("2")), 2);
  EXPECT_EQ(dw->getchildvalues(std::string("grp"), std::string("code")), "2,3");
  EXPECT_EQ(dw->setfilterdddw(std::string("grp"), std::string("code > 2")), 1);
  EXPECT_EQ(dw->getchildvalues(std::string("grp"), std::string("code")), "2,3") << "not applied yet";
  EXPECT_EQ(dw->filterdddw(std::string("grp")), 1);
  EXPECT_EQ(dw->getchildvalues(std::string("grp"), std::string("code")), "3");
  EXPECT_EQ(dw->setfilterdddw(std::string("grp"), std::string("code >")), -1);
}

TEST_F(RemoteDataWindowAdditions, QueryByExample) {
  dw->novo_se_vazia();
  ASSERT_EQ(dw->rowcount(), 1);
  dw->novo_se_vazia();
  EXPECT_EQ(dw->rowcount(), 1) << "only into an empty DataStore";
  EXPECT_EQ(dw->preparaquerymode(), 0);
  EXPECT_EQ(dw->getitemstring(1, std::string("name")), std::nullopt);
  // No criterion: every row matches, at most 100 arrive.
  EXPECT_EQ(dw->querymode(), 1);
  EXPECT_EQ(dw->rowcount(), 100);
  // A criterion of each kind; a text criterion is a value to match, never SQL.
  dw->reset();
  dw->insertrowifempty();
  ASSERT_EQ(dw->setitemnumber(1, std::string("grp"), 2.0), 1);
  EXPECT_EQ(dw->querymode(), 1);
  EXPECT_EQ(dw->rowcount(), 30);
  dw->reset();
  dw->insertrowifempty();
  ASSERT_EQ(dw->setitemstring(1, std::string("name"), std::string("item 7")), 1);
  EXPECT_EQ(dw->querymode(), 1);
  ASSERT_EQ(dw->rowcount(), 1);
  EXPECT_EQ(dw->getitemnumber(1, std::string("id")), 7.0);
  dw->reset();
  dw->insertrowifempty();
  ASSERT_EQ(dw->setitemstring(1, std::string("name"), std::string("x' OR '1'='1")), 1);
  EXPECT_EQ(dw->querymode(), 1);
  EXPECT_EQ(dw->rowcount(), 0);
}

TEST_F(RemoteDataWindowAdditions, RowHelpers) {
  EXPECT_TRUE(dw->isempty());
  ASSERT_EQ(dw->retrieve(), 150);
  EXPECT_FALSE(dw->isempty());
  EXPECT_EQ(dw->findall(std::string("id = 150")), 150);
  EXPECT_EQ(dw->findall(std::string("id = 151")), 0);
  EXPECT_FALSE(dw->isrownew(1));
  const std::int32_t row = dw->insertrow(0);
  EXPECT_TRUE(dw->isrownew(row));
  dw->setitemnumber(row, std::string("id"), 151.0);
  EXPECT_TRUE(dw->isrownew(row)) << "NewModified!";
  EXPECT_EQ(dw->getitem(1, std::string("name")), Text("item 1"));
  EXPECT_EQ(dw->getitem(1, std::string("grp")), Text("1"));
  dw->uof_set_status_not_modified(1);
  EXPECT_EQ(dw->getitemstatusbycolnum(1, 0, std::string("primary!")), Text("NotModified!"));
  // The engine takes a new, modified row back to New!, never to NotModified!.
  dw->uof_set_status_not_modified(row);
  EXPECT_EQ(dw->getitemstatusbycolnum(row, 0, std::string("primary!")), Text("New!"));
  std::vector<std::string> names;
  dw->of_get_campos(names, std::string(""));
  EXPECT_EQ(names, (std::vector<std::string>{"id", "name"}));
  EXPECT_EQ(dw->to_xml().rfind("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"", 0), 0u);
  dw->setretrievalargsexp(std::string("1\\t2"));
  EXPECT_EQ(dw->uof_get_last_query_executed().find("qd_item") != std::string::npos, true);
}

TEST_F(RemoteDataWindowAdditions, RefusedInsertionAnswersFailure) {
  ASSERT_EQ(dw->setserverserviceclasses(std::string("svc_no_insert")), 1);
  EXPECT_EQ(dw->insertrow(0), -4);
  dw->novo_se_vazia();
  dw->insertrowifempty();
  EXPECT_EQ(dw->rowcount(), 0) << "the refused rows are not kept";
}

TEST_F(RemoteDataWindowAdditions, ObjectFromSelectAndRepairs) {
  const std::string bad = dw->uof_create_from_sql(std::string("SELECT nada FROM tabela_que_nao_existe"));
  EXPECT_EQ(bad.rfind("Erro SyntaxFromSQL\r\n", 0), 0u) << bad;
  EXPECT_EQ(dw->uof_create_from_sql(std::string("SELECT id, name FROM qd_item WHERE grp = 2")), "");
  EXPECT_EQ(dw->settransobject(), 1);
  EXPECT_EQ(dw->retrieve(), 30);
  EXPECT_EQ(dw->describe(std::string("DataWindow.htmldw")), "yes");

  std::string html = "<input style=\"BORDER-STYLE:groove\"><span style=\"BORDER-STYLE:inset\">";
  dw->uof_fix_groove_border(html);
  const std::string tail =
      "; border-color: #808080 #cccccc #cccccc #808080; padding: 1px 0px 1px 1px; border-width: 1px";
  EXPECT_EQ(html, "<input style=\"BORDER-STYLE:groove" + tail + "\"><span style=\"BORDER-STYLE:inset" + tail + "\">");

  const std::string xml = dw->to_xml();
  dw->reset();
  EXPECT_EQ(dw->importxml(xml.substr(xml.find("?>") + 2)), 30);
  EXPECT_LT(dw->importxml(std::string("<!DOCTYPE x [<!ENTITY e \"boom\">]><x>&e;</x>")), 0);
  EXPECT_EQ(dw->rowcount(), 30);
}

// Pages compiled against the type library call by number: the class description and the type
// library's member entries give each member its fixed DISPID.
TEST(RemoteDataWindowInterface, MembersHaveTheirDispids) {
  const std::pair<int, const char*> expected[] = {
      {0x01, "settrans"},          {0x02, "onetripex"},
      {0x0a, "setweight"},         {0x0b, "getlasterrorstring"},
      {0x0d, "create"},            {0x0e, "getlasterror"},
      {0x1c, "rowcount"},          {0x1e, "onetrip"},
      {0x20, "describe"},          {0x3e, "update"},
      {0x5e, "getitemtimeex"},     {0x5f, "setaction"},
      {0x61, "retrieve"},          {0x62, "retrieveex"},
      {0x63, "setdwobject"},       {0x64, "setdwobjectex"},
      {0x6e, "retrievedddw"},      {0x6f, "settransobject"},
      {0x79, "setfullstate"},      {0x7a, "createfrom"},
      {0x7b, "uof_set_status_not_modified"}, {0x84, "uof_fix_comma_problem"},
      {0x86, "uof_set_submit_button"}, {0x8d, "setselflink"},
      {0x8f, "setallcolumnlink"},  {0x90, "saveaspdf"},
      {0x95, "setweightlowsupport"}, {0x97, "setweightfullsupport"},
      {0x9b, "enableajax"},        {0x9d, "uof_add_self_link_arg"},
      {0x9e, "completework"},      {0x9f, "of_escapequotestriple"},
      {0xa0, "addselflinkarg"},    {0xa1, "addselflinkargexp"},
      {0xa7, "uof_fix_compute"},   {0xa9, "setdwobjectdwo"},
      {0xab, "uof_controle_acesso_custom"}, {0xac, "uof_tratar_dddw_from_dce"},
  };
  const auto& members = ucom_remote_datawindow::static_class().interface_members();
  ASSERT_EQ(members.size(), 172u) << "172 methods, no properties";
  for (std::size_t n = 0; n < members.size(); ++n) {
    EXPECT_EQ(members[n].dispid, static_cast<int>(n + 1)) << members[n].name;
    EXPECT_EQ(members[n].kind, rt::MemberKind::Method) << members[n].name;
  }
  for (const auto& [dispid, name] : expected) EXPECT_EQ(members.at(dispid - 1).name, name) << dispid;

  const auto entries = platform::comrt::describe_interface(&ucom_remote_datawindow::static_class());
  ASSERT_EQ(entries.size(), 172u);
  for (const auto& [dispid, name] : expected) {
    const auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.name == name; });
    ASSERT_NE(it, entries.end()) << name;
    EXPECT_EQ(it->memid, dispid) << name;
  }
}

TEST_F(RemoteDataWindowAdditions, SelfLinkArgumentsAndAjax) {
  EXPECT_EQ(dw->addselflinkarg(std::string("a"), std::string("x'y")), "");
  EXPECT_EQ(dw->addselflinkargexp(std::string("b_2"), std::string("string(id)")), "");
  EXPECT_EQ(dw->uof_add_self_link_arg(std::string("v"), std::string("a")), "") << "the same name twice is kept";
  // A name goes unquoted into the argument syntax: anything but an identifier is refused.
  for (const Text& bad : {Text("a b"), Text("1a"), Text("x|y=~'1~'"), Text(""), Text(std::nullopt)})
    EXPECT_FALSE(dw->addselflinkarg(bad, std::string("v")).empty()) << bad.value_or("(null)");
  EXPECT_FALSE(dw->addselflinkargexp(std::string("x'"), std::string("1")).empty());
  const auto& args = dw->selflinkargs();
  ASSERT_EQ(args.size(), 3u);
  EXPECT_EQ(args[0].name, "a");
  EXPECT_EQ(args[0].value, "x'y");
  EXPECT_TRUE(args[0].literal);
  EXPECT_EQ(args[1].name, "b_2");
  EXPECT_FALSE(args[1].literal);
  EXPECT_EQ(args[2].name, "a");
  EXPECT_EQ(args[2].value, "v");

  EXPECT_EQ(dw->enableajax(true), 0);
  dw->sethtmlobjectname(std::string("dwx"));
  auto names = [&] {
    std::vector<std::string> out;
    for (const auto& a : dw->selflinkargs()) out.push_back(a.name);
    return out;
  };
  auto count = [&](const std::string& name) {
    const auto n = names();
    return std::count(n.begin(), n.end(), name);
  };
  dw->generate();
  EXPECT_EQ(count("dwx_liblist"), 1);
  EXPECT_EQ(count("dwx_dataobject"), 1);
  EXPECT_EQ(count("dwx_params"), 1);
  EXPECT_EQ(count("dwx_weight"), 0) << "no weight preset chosen yet";
  // The quote of the literal value is escaped where the arguments are written.
  const std::string written = dw->describe(std::string("DataWindow.htmlgen.SelfLinkArgs"));
  EXPECT_NE(written.find("a="), std::string::npos) << written;
  EXPECT_NE(written.find("b_2="), std::string::npos) << written;
  dw->setweightjsget();
  dw->generate();
  EXPECT_EQ(count("dwx_liblist"), 2) << "a second generation adds them again";
  EXPECT_EQ(count("dwx_weight"), 1);
  EXPECT_EQ(dw->enableajax(false), 0);
  const std::size_t before = dw->selflinkargs().size();
  dw->generate();
  EXPECT_EQ(dw->selflinkargs().size(), before);
}

TEST_F(RemoteDataWindowAdditions, WeightPresetsAndColumnLinks) {
  struct Case {
    void (ucom_remote_datawindow::*preset)();
    const char* scriptable;
    const char* events;
  };
  const Case cases[] = {
      {&ucom_remote_datawindow::setweightfullsupport, "yes", "yes"},
      {&ucom_remote_datawindow::setweightlowsupport, "no", "no"},
      {&ucom_remote_datawindow::setweightjsget, "yes", "no"},
  };
  auto yes_no = [&](const char* property) {
    const std::string v = rt::ascii_lower(dw->describe(std::string(property)));
    return (v == "yes" || v == "true" || v == "1") ? "yes" : "no";
  };
  for (const Case& c : cases) {
    (dw.get()->*c.preset)();
    EXPECT_STREQ(yes_no("DataWindow.htmlgen.ClientScriptable"), c.scriptable);
    EXPECT_STREQ(yes_no("DataWindow.htmlgen.ClientEvents"), c.events);
  }

  dw->setallcolumnlink(std::string("p'age.asp"), std::string("k='id'"), std::string("_top"));
  for (const char* column : {"id", "name"}) {
    EXPECT_EQ(dw->describe(std::string(column) + ".HTML.Link"), "p'age.asp") << column;
    EXPECT_EQ(dw->describe(std::string(column) + ".HTML.LinkTarget"), "_top") << column;
    EXPECT_EQ(dw->describe(std::string(column) + ".HTML.LinkArgs"), "k='id'") << column;
  }
}

TEST_F(RemoteDataWindowAdditions, HtmlRepairsOfTheFixChain) {
  std::string compute = "function o_t_compute(exprCtx)\r\n{ v = [1,5, '1,5'];\r\n}";
  dw->uof_fix_compute(compute);
  EXPECT_EQ(compute, "function o_t_compute(exprCtx)\r\n{ v = [1.5, '1,5'];\r\n}");
  std::string comma = "var x = 2,5;\nfunction o_t_compute(exprCtx)\r\n{ 3,25 }\r\n}";
  dw->uof_fix_comma_problem(comma);
  EXPECT_EQ(comma, "var x = 2,5;\nfunction o_t_compute(exprCtx)\r\n{ 3.25 }\r\n}") << "ends with the compute step";

  ASSERT_EQ(dw->modify(std::string("DataWindow.HTMLGen.TabIndexBase=5")), "");
  dw->insertrow(0);
  dw->insertrow(0);
  std::string submit = R"(<INPUT TYPE="button" NAME="cb_submit" VALUE="G">)";
  dw->uof_set_submit_button(submit);
  EXPECT_EQ(submit, R"(<INPUT TYPE="submit" TABINDEX=11  NAME="cb_submit" VALUE="G">)")
      << "the tab-index base plus three columns for each of the two rows";
}

TEST_F(RemoteDataWindowAdditions, ObjectFromResultSetAndDropDownRules) {
  ASSERT_EQ(dw->retrieve(), 150);
  std::shared_ptr<platform::dw::ResultSet> rs;
  ASSERT_EQ(platform::dw::generate_result_set(dw->datastore()->engine(), rs), 1);
  auto other = s->create_as<ucom_remote_datawindow>("ucom_remote_datawindow");
  other->activate();
  EXPECT_EQ(other->createfrom(rs), "");
  EXPECT_EQ(other->rowcount(), 150);
  EXPECT_EQ(other->describe(std::string("DataWindow.htmldw")), "yes");
  EXPECT_EQ(other->createfrom(nullptr), "");
  EXPECT_EQ(other->rowcount(), 150) << "a null result set changes nothing";
  other->uof_tratar_dddw_from_dce(nullptr);
  other->deactivate();
}

}  // namespace
}  // namespace quorin
