// Tests of Describe and Modify: tables of the property texts the system sends (HTML settings,
// drop-down and protection rules, marker computed fields, PDF export settings), the answers
// "!" and "?", item-by-item application of Modify, create and destroy, and the host hooks.
#include "platform/dw/describe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform::dw {
namespace {

const char* const fixture_source =
    "release 19;\r\n"
    "datawindow(units=0 processing=0 HTMLDW=no print.preview=no )\r\n"
    "header(height=80 color=\"536870912\" )\r\n"
    "summary(height=0 )\r\n"
    "footer(height=0 color=\"536870912\" )\r\n"
    "detail(height=88 )\r\n"
    "table(column=(type=long update=yes updatewhereclause=yes key=yes identity=yes name=id dbname=\"cli.cli_id\" )\r\n"
    " column=(type=char(40) update=yes updatewhereclause=yes name=nome dbname=\"cli.cli_nome\" "
    "values=\"Ana~tA/Bia~tB/\" )\r\n"
    " column=(type=decimal(2) update=yes updatewhereclause=yes name=saldo dbname=\"cli.cli_saldo\" "
    "initial=\"0\" validation=\"saldo >= 0\" )\r\n"
    " retrieve=\"SELECT cli_id, cli_nome, cli_saldo FROM cli WHERE cli_id = :a_id AND cli_nome like :a_nome\" "
    "update=\"cli\" updatewhere=1 updatekeyinplace=no arguments=((\"a_id\", number),(\"a_nome\", string)) )\r\n"
    "text(band=header alignment=\"2\" text=\"Nome\" x=\"9\" y=\"4\" height=\"64\" width=\"480\" name=nome_l )\r\n"
    "text(band=header text=\"3\" x=\"0\" y=\"0\" height=\"10\" width=\"10\" name=pad visible=\"0\" )\r\n"
    "text(band=header text=\"FNC_CLI\" x=\"0\" y=\"0\" height=\"10\" width=\"10\" name=fnc visible=\"0\" )\r\n"
    "column(band=detail id=1 tabsequence=10 x=\"9\" y=\"4\" height=\"76\" width=\"200\" format=\"[general]\" "
    "name=id edit.limit=0 edit.case=any )\r\n"
    "column(band=detail id=2 tabsequence=20 x=\"220\" y=\"4\" height=\"76\" width=\"480\" format=\"[general]\" "
    "name=nome tag=\"Nome do cliente\" edit.limit=40 edit.case=any "
    "protect=\"0~tIf(isRowNew(),0, 1)\" )\r\n"
    "column(band=detail id=3 tabsequence=30 x=\"710\" y=\"4\" height=\"76\" width=\"300\" format=\"#,##0.00\" "
    "name=saldo dddw.name=d_dddw_x dddw.displaycolumn=exibir dddw.datacolumn=dado )\r\n"
    "compute(band=summary alignment=\"1\" expression=\"sum(saldo for all)\" x=\"710\" y=\"4\" height=\"64\" "
    "width=\"300\" format=\"#,##0.00\" name=c_total )\r\n"
    "htmltable(border=\"1\" )\r\n"
    "htmlgen(clientevents=\"1\" clientvalidation=\"1\" pagingmethod=0 generatedddwframes=\"1\" )\r\n"
    "export.xml(headgroups=\"1\" )\r\n"
    "export.pdf(method=0 distill.custompostscript=\"0\" )\r\n";

Model fixture() {
  ModelResult r = parse_model(fixture_source);
  EXPECT_TRUE(r) << r.error;
  return r.model ? *r.model : Model{};
}

// A host that answers the row properties and records what Modify tells it.
class FakeHost : public PropertyHost {
 public:
  std::optional<std::string> runtime_property(std::string_view path) override {
    if (path == "data") return std::string("1\tAna\t10.00\n2\tBia\t0.00");
    if (path == "data.xml") return std::string("<?xml?><d/>");
    return std::nullopt;
  }
  std::optional<std::string> evaluate(std::string_view expression, long row) override {
    if (expression == "bad(") return std::nullopt;
    return std::string(expression) + "@" + std::to_string(row);
  }
  std::string check_expression(std::string_view expression) override {
    return expression.find("bad(") != std::string_view::npos ? "unknown function bad" : "";
  }
  void model_changed(ModelChange change, std::string_view name, int column) override {
    changes.push_back({change, std::string(name), column});
  }
  struct Change {
    ModelChange change;
    std::string name;
    int column;
  };
  std::vector<Change> changes;
};

TEST(DwDescribe, AnswersAsTheObjectSays) {
  const Model m = fixture();
  struct Case {
    const char* property;
    const char* answer;
    const char* what;
  };
  const Case cases[] = {
      {"datawindow.units", "0", "units: its non-empty answer tells an object is loaded"},
      {"DataWindow.Table.Select",
       "SELECT cli_id, cli_nome, cli_saldo FROM cli WHERE cli_id = :a_id AND cli_nome like :a_nome", "select"},
      {"Datawindow.Table.UpdateTable", "cli", "update table, any letter case"},
      {"datawindow.table.arguments", "a_id\tnumber\na_nome\tstring", "argument description: name TAB type lines"},
      {"DataWindow.Table.Filter", "?", "no filter"},
      {"DataWindow.Table.Sort", "?", "no sort"},
      {"DataWindow.Table.UpdateWhere", "1", "update-where rule"},
      {"DataWindow.Table.UpdateKeyInPlace", "no", "key in place"},
      {"DataWindow.Column.Count", "3", "column count"},
      {"pad.text", "3", "audit pad number as the text of pad"},
      {"fnc.text", "FNC_CLI", "function code as the text of fnc"},
      {"enable_custom.text", "!", "missing text object"},
      {"#1.name", "id", "column by number"},
      {"#1.dbname", "cli.cli_id", "database name"},
      {"#2.ColType", "char(40)", "char type with its width"},
      {"saldo.Coltype", "decimal(2)", "decimal type with its places"},
      {"id.ColType", "long", "long type"},
      {"id.Key", "yes", "key column"},
      {"nome.Key", "no", "not a key"},
      {"id.Identity", "yes", "identity"},
      {"nome.Update", "yes", "updatable"},
      {"nome.Values", "Ana\tA/Bia\tB/", "code table"},
      {"id.Values", "?", "no code table"},
      {"saldo.Initial", "0", "initial value"},
      {"nome.Initial", "?", "no initial value"},
      {"saldo.Validation", "saldo >= 0", "validation rule"},
      {"nome.ID", "2", "column number"},
      {"nome.Name", "nome", "name"},
      {"nome.Type", "column", "column type"},
      {"c_total.Type", "compute", "computed field type"},
      {"nome_l.Type", "text", "text type"},
      {"c_total.Expression", "sum(saldo for all)", "computed field expression"},
      {"nome.Edit.Style", "edit", "edit style of a plain edit"},
      {"saldo.Edit.Style", "dddw", "edit style of a drop-down"},
      {"nome_l.Edit.Style", "!", "a text has no edit style"},
      {"nome.TabSequence", "20", "tab order"},
      {"#3.dddw.DisplayColumn", "exibir", "drop-down display column"},
      {"#2.dddw.DisplayColumn", "?", "no drop-down: short answer"},
      {"nome.Tag", "Nome do cliente", "tag"},
      {"id.Tag", "?", "no tag"},
      {"nome.Format", "[general]", "display format"},
      {"nome.Protect", "\"0\tIf(isRowNew(),0, 1)\"", "property expression: quoted default TAB expression"},
      {"nome.Background.Color", "?", "known property not set"},
      {"nome.Nonsense", "!", "unknown property"},
      {"nothing.x", "!", "unknown object"},
      {"#0.name", "!", "column 0"},
      {"#4.name", "!", "column past the last"},
      {"DataWindow.Nonsense", "!", "unknown DataWindow property"},
      {"DataWindow", "!", "no property"},
      {"Datawindow.Header.Height", "80", "band height"},
      {"Datawindow.Footer.Height", "0", "footer height"},
      {"DataWindow.Detail.Nonsense", "!", "unknown band property"},
      {"DataWindow.HTMLGen.ObjectName", "?", "html setting not set"},
      {"DataWindow.htmlgen.GenerateDDDWFrames", "1", "html setting as written"},
      {"DataWindow.htmlgen.SelfLinkArgs", "?", "no self-link arguments"},
      {"DataWindow.Export.PDF.Method", "0", "export setting"},
      {"DataWindow.Export.PDF.Distill.CustomPostScript", "0", "dotted export setting"},
      {"DataWindow.htmldw", "no", "written in capitals in the source"},
      {"DataWindow.NoUserPrompt", "no", "engine default"},
      {"DataWindow.QueryMode", "no", "engine default"},
      {"DataWindow.Print.Preview", "no", "print setting"},
      {"DataWindow.Print.Margin.Left", "?", "print setting not set"},
      {"DataWindow.Bands", "header\tdetail\tsummary\tfooter", "band list"},
      {"DataWindow.Objects", "nome_l\tpad\tfnc\tid\tnome\tsaldo\tc_total", "object list"},
      {"DataWindow.Data", "!", "rows without a host"},
      {"#1.name #2.name #3.name", "id\nnome\nsaldo", "several properties"},
      {"#1.name nothing.x #2.name", "id\n!", "an unknown property ends the list"},
      {"  pad.text\t\r\nfnc.text  ", "3\nFNC_CLI", "any blanks between items"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe(m, c.property), c.answer) << c.what << " [" << c.property << "]";
}

// Two columns of one name (real sources have them): #n names column n, in Describe and Modify;
// the name itself names the first.
TEST(DwDescribe, NumberedColumnsOfARepeatedName) {
  auto r = parse_model(
      "release 10;\ndatawindow(units=0 )\n"
      "table(column=(type=decimal(2) name=hours dbname=\"a.hours\" )\n"
      " column=(type=decimal(4) name=hours dbname=\"b.hours\" ) )\n"
      "column(band=detail id=1 name=hours x=\"0\" )\n"
      "column(band=detail id=2 name=hours x=\"50\" )\n");
  ASSERT_TRUE(r) << r.error;
  Model& m = *r.model;
  EXPECT_EQ(describe(m, "#1.ColType #2.ColType #1.dbName #2.dbName hours.ColType #2.x"),
            "decimal(2)\ndecimal(4)\na.hours\nb.hours\ndecimal(2)\n50");
  EXPECT_EQ(modify(m, "#2.dbName='c.hours' #2.x=70"), "");
  EXPECT_EQ(describe(m, "#1.dbName #2.dbName #1.x #2.x"), "a.hours\nc.hours\n0\n70");
}

// A Modify text of 8-bit bytes that are no UTF-8 is read as Windows-1252, as a source file is, so
// the object holds UTF-8 and prints and reads back the same (the fuzzer found the 8-bit name).
TEST(DwDescribe, ModifyOfEightBitTextStoresUtf8) {
  auto r = parse_model("release 10;\ndatawindow(units=0 )\ntable(column=(type=long name=a dbname=\"a\" ) )\n"
                       "text(band=header text=\"x\" name=t_1 )\n");
  ASSERT_TRUE(r) << r.error;
  Model& m = *r.model;
  EXPECT_EQ(modify(m, "t_1.text='Pre\xE7o \x80' create text(band=header name=t_2 te\x86t=\"y\" )"), "");
  EXPECT_EQ(describe(m, "t_1.text"), "Preço €");
  ModelResult back = parse_model(m.print());
  ASSERT_TRUE(back) << back.error;
  EXPECT_TRUE(*back.model == m);
}

TEST(DwDescribe, SyntaxIsTheObjectsSourceWithNamesFirst) {
  const Model m = fixture();
  const std::string syntax = describe(m, "DataWindow.Syntax");
  EXPECT_TRUE(syntax.starts_with("release 19;\r\n")) << syntax.substr(0, 40);
  // The object-name scan of the DataStore looks for kind + "(name=" in this text.
  for (const char* pattern : {"column(name=id ", "column(name=nome ", "text(name=pad ", "compute(name=c_total "})
    EXPECT_NE(syntax.find(pattern), std::string::npos) << pattern;
  ModelResult back = parse_model(syntax);
  ASSERT_TRUE(back) << back.error;
  EXPECT_TRUE(*back.model == m);
}

TEST(DwDescribe, AColumnShowsThroughAControlOfAnotherName) {
  ModelResult r = parse_model(
      "table(column=(type=long name=a dbname=\"t.a\") column=(type=char(5) name=b dbname=\"t.b\"))\n"
      "column(band=detail id=2 name=b_edit x=\"40\" edit.limit=5)\n");
  ASSERT_TRUE(r) << r.error;
  Model& m = *r.model;
  EXPECT_EQ(describe(m, "b.x b.Edit.Style b.Name b_edit.Name b.ColType a.x a.Edit.Style"),
            "40\nedit\nb\nb_edit\nchar(5)\n?\n?");
  EXPECT_EQ(modify(m, "b.x=50"), "");
  EXPECT_EQ(describe(m, "b_edit.x"), "50");
  EXPECT_NE(modify(m, "a.x=50"), "") << "a column without a control has no position";
}

TEST(DwDescribe, HostAnswersRowsAndEvaluate) {
  const Model m = fixture();
  FakeHost host;
  EXPECT_EQ(describe(m, "DataWindow.Data", &host), "1\tAna\t10.00\n2\tBia\t0.00");
  EXPECT_EQ(describe(m, "DataWindow.Data.XML", &host), "<?xml?><d/>");
  EXPECT_EQ(describe(m, "DataWindow.Data.HTML", &host), "!") << "the host does not know it";
  EXPECT_EQ(describe(m, "Evaluate('upper(nome) + \" x\"', 2)", &host), "upper(nome) + \" x\"@2");
  EXPECT_EQ(describe(m, "evaluate ( \"1 + 1\" , 1 ) pad.text", &host), "1 + 1@1\n3");
  EXPECT_EQ(describe(m, "Evaluate('bad(', 1) pad.text", &host), "!");
  EXPECT_EQ(describe(m, "Evaluate('1', x)", &host), "!");
}

TEST(DwDescribe, PainterSelectIsAnsweredAsSql) {
  ModelResult r = parse_model(
      "table(column=(type=long name=a dbname=\"t.a\") column=(type=long name=b dbname=\"u.b\")"
      " retrieve=\"PBSELECT( VERSION(400) TABLE(NAME=~\"t~\" ) TABLE(NAME=~\"u~\" ) COLUMN(NAME=~\"t.a~\")"
      " COMPUTE(NAME=~\"count(u.b)~\") JOIN (LEFT=~\"t.a~\" OP =~\"=~\"RIGHT=~\"u.a~\" )"
      " WHERE( EXP1 =~\"t.a~\" OP =~\">~\" EXP2 =~\":x~\" LOGIC =~\"or~\" )"
      " WHERE( EXP1 =~\"t.a~\" OP =~\"in~\" NEST = PBSELECT( VERSION(400) TABLE(NAME=~\"v~\" )"
      " COLUMN(NAME=~\"v.a~\"))) GROUP(NAME=~\"t.a~\") ORDER(NAME=~\"t.a~\" ASC=no )) ARG(NAME = ~\"x~\" TYPE = number)\""
      " arguments=((\"x\", number)))");
  ASSERT_TRUE(r) << r.error;
  EXPECT_EQ(describe(*r.model, "DataWindow.Table.Select"),
            "SELECT t.a, count(u.b) FROM t, u WHERE ( t.a = u.a ) AND ( t.a > :x or t.a in (SELECT v.a FROM v) )"
            " GROUP BY t.a ORDER BY t.a DESC");
}

struct ModifyCase {
  std::string statement;
  const char* check;   // Describe after the Modify
  std::string answer;  // its expected answer
  const char* what;
};

TEST(DwModify, TheSettingsTheSystemSends) {
  const std::string prompt = "|info_prompt=~'~\"ok=1~\"~'";
  const ModifyCase cases[] = {
      {"DataWindow.htmldw='yes' DataWindow.NoUserPrompt='yes'", "DataWindow.htmldw DataWindow.NoUserPrompt",
       "yes\nyes", "HTML generation on, no prompting"},
      {"DataWindow.htmldw='yes' DataWindow.NoUserPrompt='yes' DataWindow.htmlgen.GenerateDDDWFrames='No'",
       "DataWindow.htmlgen.GenerateDDDWFrames", "No", "the three settings of the Web DataWindow server"},
      {"DataWindow.Export.PDF.Method=Distill!", "DataWindow.Export.PDF.Method", "Distill!", "PDF method"},
      {"DataWindow.Export.PDF.Distill.CustomPostScript=Yes", "DataWindow.Export.PDF.Distill.CustomPostScript",
       "Yes", "custom PostScript"},
      {"DataWindow.Printer='PS Printer'", "DataWindow.Printer", "PS Printer", "printer"},
      {"DataWindow.htmlgen.SelfLinkArgs=\"" + prompt + "\"", "DataWindow.htmlgen.SelfLinkArgs",
       "|info_prompt='\"ok=1\"'", "self-link arguments escaped once"},
      {"DataWindow.htmlgen.SelfLinkArgs=\"n=~'~\"a~~~~~~~~b~~~~~~~\"c~\"~'\"", "DataWindow.htmlgen.SelfLinkArgs",
       "n='\"a~~~~b~~~\"c\"'", "a literal argument escaped three times keeps two levels"},
      {"DataWindow.htmlgen.ObjectName='dw_cli'", "DataWindow.HTMLGen.ObjectName", "dw_cli", "object name"},
      {"DataWindow.htmlgen.Browser='Mozilla ~'x~''", "DataWindow.htmlgen.Browser", "Mozilla 'x'", "browser"},
      {"DataWindow.htmlgen.PageSize='20'", "DataWindow.HTMLGen.PageSize", "20", "page size quoted"},
      {"DataWindow.HTMLGen.PageSize=500", "DataWindow.htmlgen.pagesize", "500", "page size bare"},
      {"DataWindow.print.preview=true", "DataWindow.Print.Preview", "true", "no editable form"},
      {"DataWindow.htmlgen.ClientValidation='false' DataWindow.htmlgen.ClientEvents='true' "
       "DataWindow.htmlgen.ClientScriptable='true' DataWindow.htmlgen.ClientFormatting='false'",
       "DataWindow.htmlgen.ClientValidation DataWindow.htmlgen.ClientFormatting", "false\nfalse", "weights"},
      {"DataWindow.htmlgen.SelfLink='page.asp?x=1'", "DataWindow.htmlgen.SelfLink", "page.asp?x=1", "self link"},
      {"nome.HTML.Link='detalhe.asp' nome.HTML.LinkTarget='_top' nome.HTML.LinkArgs=\"id='id'\"",
       "nome.HTML.Link nome.HTML.LinkTarget nome.HTML.LinkArgs", "detalhe.asp\n_top\nid='id'", "column link"},
      {"Datawindow.Footer.Height='100'", "Datawindow.Footer.Height", "100", "footer height"},
      {"nome.edit.Required = yes", "nome.Edit.Required", "yes", "required column, blanks around ="},
      {"nome.TabSequence = 0", "nome.TabSequence", "0", "protected by tab order"},
      {"nome.DDDW.Name='d_dddw_gen_str' nome.DDDW.DataColumn='dado' nome.DDDW.DisplayColumn='exibir' "
       "nome.DDDW.AllowEdit=Yes nome.DDDW.AutoHScroll=Yes nome.DDDW.Limit=0 nome.DDDW.NilIsNull=Yes "
       "nome.DDDW.VScrollBar=Yes",
       "nome.dddw.name #2.dddw.DisplayColumn nome.dddw.limit", "d_dddw_gen_str\nexibir\n0", "generic drop-down"},
      {"nome.Protect='0\t IF ( IsRowNew (), 0, 1 )' nome_l.Protect='0\t IF ( IsRowNew (), 0, 1 )'",
       "nome.Protect nome_l.Protect", "\"0\t IF ( IsRowNew (), 0, 1 )\"\n\"0\t IF ( IsRowNew (), 0, 1 )\"",
       "protection for new rows, on the column and its label"},
      {"nome.Protect='0\tIF ( lower ( describe ( \"datawindow.querymode\" ) ) = \"yes\", 0, 1)'", "nome.Protect",
       "\"0\tIF ( lower ( describe ( \"datawindow.querymode\" ) ) = \"yes\", 0, 1)\"", "protection in query mode"},
      {"nome.BackGround.Color=12632256 nome_l.BackGround.Color=12632256", "nome.Background.Color",
       "12632256", "grey background"},
      {"nome.Tag='Nome do cliente (F:A)'", "nome.Tag", "Nome do cliente (F:A)", "tag with the protection kind"},
      {"DataWindow.Table.UpdateTable='cli2' DataWindow.Table.UpdateWhere=2 DataWindow.Table.UpdateKeyInPlace=yes",
       "DataWindow.Table.UpdateTable DataWindow.Table.UpdateWhere DataWindow.Table.UpdateKeyInPlace",
       "cli2\n2\nyes", "update settings"},
      {"DataWindow.Table.Filter=\"saldo > 0\" DataWindow.Table.Sort='nome A'",
       "DataWindow.Table.Filter DataWindow.Table.Sort", "saldo > 0\nnome A", "filter and sort"},
      {"DataWindow.Table.Select='SELECT 1 FROM cli'", "DataWindow.Table.Select", "SELECT 1 FROM cli", "select"},
      {"nome.dbName='cli.nome2' nome.Key=yes", "nome.dbName nome.Key", "cli.nome2\nyes", "column definition"},
      {"#3.Format='#,##0.000'", "saldo.Format", "#,##0.000", "column by number"},
      {"pad.Text='7'", "pad.text", "7", "text of a text object"},
      {"DataWindow.QueryMode=yes", "DataWindow.QueryMode", "yes", "query mode"},
      {"", "pad.text", "3", "an empty statement changes nothing"},
      {"create compute(band=detail name=c2 expression=\"1\" x=\"0\") c2.x='5'", "c2.x c2.Expression", "5\n1",
       "an item may change an object that an earlier item of the statement created"},
  };
  for (const ModifyCase& c : cases) {
    Model m = fixture();
    EXPECT_EQ(modify(m, c.statement), "") << c.what << " [" << c.statement << "]";
    EXPECT_EQ(describe(m, c.check), c.answer) << c.what;
    ModelResult back = parse_model(m.print());
    ASSERT_TRUE(back) << c.what << ": " << back.error;
    EXPECT_TRUE(*back.model == m) << c.what << ": the changed object prints and reads back";
  }
}

TEST(DwModify, CreatesAndDestroysMarkerComputes) {
  Model m = fixture();
  FakeHost host;
  // Stored-object marker, footer band.
  const std::string marker =
      "create compute(band=footer alignment=\"0\" expression=\"'*'\" border=\"0\" color=\"0\" x=\"0\" y=\"0\" "
      "height=\"70\" width=\"70\" format=\"[GENERAL]\" name=dwo_indic height.autosize=no font.face=\"Arial\" "
      "font.height=\"-10\" font.weight=\"400\" font.family=\"0\" font.pitch=\"0\" font.charset=\"0\" "
      "font.italic=\"0\" font.strikethrough=\"0\" font.underline=\"0\" background.mode=\"1\" "
      "background.color=\"16777215\" )";
  EXPECT_EQ(modify(m, marker, &host), "");
  EXPECT_EQ(describe(m, "dwo_indic.Type dwo_indic.Expression dwo_indic.Band dwo_indic.Background.Color"),
            "compute\n'*'\nfooter\n16777215");
  ASSERT_FALSE(host.changes.empty());
  EXPECT_EQ(host.changes.back().change, ModelChange::ControlCreated);
  EXPECT_EQ(host.changes.back().name, "dwo_indic");

  const std::string again = modify(m, marker, &host);
  EXPECT_NE(again, "") << "a second compute of that name is refused";
  EXPECT_NE(again.find("dwo_indic"), std::string::npos) << again;
  EXPECT_EQ(m.controls_of("compute").size(), 2u) << "c_total and one marker";

  // The layout-rule marker carries two names; the last one is the object's.
  Model m2 = fixture();
  EXPECT_EQ(modify(m2, "create compute(band=Header  name=dwo_ind_custom name=dwo_indic expression=\"'+'\" "
                       "x=\"0\" y=\"0\" height=\"70\" width=\"70\" height.autosize=no color=\"0\" alignment=\"0\" "
                       "background.mode=\"1\" background.color=\"16777215\")"),
            "");
  EXPECT_EQ(describe(m2, "dwo_indic.Expression dwo_ind_custom.Type"), "'+'\n!");

  // The custom-mode links of the footer, with a link holding apostrophes and a colour of RGB.
  Model m3 = fixture();
  EXPECT_EQ(modify(m3, "Datawindow.Footer.Height='100'"), "");
  const std::string link =
      "create compute(band=footer color=\"0\" alignment=\"0\" x=\"600\" y=\"50\" height=\"70\" width=\"500\" "
      "height.autosize=no expression=\"'Customizar DW'\" font.face=\"Arial\" font.height=\"-10\" "
      "font.weight=\"400\" font.underline=\"1\" "
      "html.link=\"javascript:YAHOO.Tellavo.util.loadPanelDwo('d_cli','c:\\/lib')\" html.valueishtml=\"1\" "
      "background.mode=\"0\" background.color=\"" + std::to_string(rgb(255, 255, 175)) + "\" name=dwo_a_custom)";
  EXPECT_EQ(modify(m3, link), "");
  EXPECT_EQ(describe(m3, "dwo_a_custom.html.link dwo_a_custom.Background.Color"),
            "javascript:YAHOO.Tellavo.util.loadPanelDwo('d_cli','c:\\/lib')\n11534335");
  ModelResult back = parse_model(m3.print());
  ASSERT_TRUE(back) << back.error;
  EXPECT_TRUE(*back.model == m3);

  // destroy
  EXPECT_EQ(modify(m, "destroy dwo_indic", &host), "");
  EXPECT_EQ(describe(m, "dwo_indic.Type"), "!");
  EXPECT_EQ(host.changes.back().change, ModelChange::ControlDestroyed);
  EXPECT_NE(modify(m, "destroy dwo_indic"), "") << "nothing left to destroy";
}

TEST(DwModify, DestroyColumnRenumbersTheRest) {
  Model m = fixture();
  FakeHost host;
  EXPECT_EQ(modify(m, "destroy column nome", &host), "");
  EXPECT_EQ(describe(m, "DataWindow.Column.Count #2.name saldo.ID nome.Type"), "2\nsaldo\n2\n!");
  EXPECT_EQ(m.column_control(2)->name, "saldo") << "the control of the moved column follows it";
  EXPECT_EQ(host.changes.back().change, ModelChange::ColumnDestroyed);
  EXPECT_EQ(host.changes.back().column, 2);
  EXPECT_EQ(describe(m, "nome_l.Type"), "text") << "other objects stay";
}

TEST(DwModify, RefusedItemsChangeNothingAndStopTheStatement) {
  struct Case {
    std::string statement;
    const char* names;    // part of the error text
    const char* check;    // Describe after the Modify
    const char* answer;   // unchanged or partly applied
    const char* what;
  };
  const Case cases[] = {
      {"DataWindow.htmldw='yes' zz.text='a' DataWindow.NoUserPrompt='yes'", "zz.text='a'",
       "DataWindow.htmldw DataWindow.NoUserPrompt", "yes\nno",
       "items before the refused one stay applied, items after it are not"},
      {"DataWindow.htmldw='yes' DataWindow.NoUserPrompt='yes", "incorrect syntax",
       "DataWindow.htmldw DataWindow.NoUserPrompt", "no\nno", "a syntax error anywhere applies nothing"},
      {"nome.Nonsense='1'", "nome.Nonsense", "nome.Tag", "Nome do cliente", "unknown property"},
      {"DataWindow.Nonsense=1", "DataWindow.Nonsense", "DataWindow.units", "0", "unknown DataWindow property"},
      {"nome.x='abc'", "nome.x", "nome.x", "220", "a coordinate must be a number"},
      {"nome.Background.Color='red'", "Background.Color", "nome.Background.Color", "?",
       "a colour must be a number"},
      {"nome.Protect='0\tbad(1)'", "bad", "nome.Protect", "\"0\tIf(isRowNew(),0, 1)\"",
       "an expression that does not compile"},
      {"DataWindow.Table.UpdateWhere=7", "UpdateWhere", "DataWindow.Table.UpdateWhere", "1",
       "update-where rule out of range"},
      {"DataWindow.Table.Select='delete from cli'", "Select", "DataWindow.Table.UpdateTable", "cli",
       "not a select"},
      {"nome.ColType='long'", "ColType", "nome.ColType", "char(40)", "type cannot change"},
      {"DataWindow.Column.Count=9", "Column.Count", "DataWindow.Column.Count", "3", "read-only"},
      {"nome.Key=maybe", "nome.Key", "nome.Key", "no", "not a yes/no word"},
      {"pad.text='1' pad", "incorrect syntax", "pad.text", "3", "a word without a value"},
      {"create compute(band=nowhere name=c2 expression=\"1\")", "band", "c2.Type", "!", "bad band"},
      {"create widget(band=detail name=w)", "widget", "w.Type", "!", "unknown kind"},
      {"create column(band=detail id=9 name=c9)", "column id", "c9.Type", "!", "column id out of range"},
      {"create compute(band=detail name=c_total expression=\"1\")", "c_total", "c_total.Expression",
       "sum(saldo for all)", "name in use"},
      {"create compute(band=detail name=nome expression=\"1\")", "nome", "nome.Type", "column",
       "a compute may not take a column's name"},
      {"create compute(band=detail name=c2 expression=\"1\" x=\"abc\")", "number", "c2.Type", "!",
       "bad attribute of a created object"},
      {"create compute(band=detail name=c2", "incorrect syntax", "c2.Type", "!", "create not closed"},
      {"destroy nothing", "nothing", "pad.Type", "text", "destroy of a missing object"},
      {"destroy column nothing", "nothing", "DataWindow.Column.Count", "3", "destroy of a missing column"},
  };
  for (const Case& c : cases) {
    Model m = fixture();
    FakeHost host;
    const std::string err = modify(m, c.statement, &host);
    EXPECT_NE(err, "") << c.what;
    EXPECT_NE(err.find(c.names), std::string::npos) << c.what << ": " << err;
    EXPECT_TRUE(err.starts_with("Line 1 Column ")) << c.what << ": " << err;
    EXPECT_EQ(describe(m, c.check), c.answer) << c.what;
  }
}

TEST(DwDescribe, GroupBandsAndSettingsSections) {
  ModelResult r = parse_model(
      "release 19;\ndatawindow(units=1)\nheader(height=10) detail(height=20)\n"
      "table(column=(type=long name=a dbname=\"a\"))\n"
      "group(level=1 header.height=76 trailer.height=12 by=(\"a\") header.color=\"255\")\n"
      "text(band=header.1 text=\"G\" name=g_t)\n");
  ASSERT_TRUE(r) << r.error;
  Model& m = *r.model;
  EXPECT_EQ(describe(m, "DataWindow.Header.1.Height DataWindow.Trailer.1.Height DataWindow.Header.1.Color"),
            "76\n12\n255");
  EXPECT_EQ(describe(m, "DataWindow.Header.2.Height"), "!") << "no second group";
  EXPECT_EQ(describe(m, "DataWindow.Bands"), "header\theader.1\tdetail\ttrailer.1");
  EXPECT_EQ(describe(m, "g_t.Band"), "header.1");
  EXPECT_EQ(modify(m, "DataWindow.Trailer.1.Height=30"), "");
  EXPECT_EQ(describe(m, "DataWindow.Trailer.1.Height"), "30");
  EXPECT_EQ(modify(m, "create text(band=trailer.1 text=\"T\" name=t_t)"), "");
  EXPECT_NE(modify(m, "create text(band=trailer.2 text=\"T\" name=t2)"), "") << "no such band";

  // A settings section the object lacks is made by the first Modify of one of its settings, and
  // not by a refused one.
  EXPECT_EQ(m.section("htmlgen"), nullptr);
  EXPECT_EQ(describe(m, "DataWindow.HTMLGen.ObjectName"), "?");
  EXPECT_NE(modify(m, "DataWindow.htmlgen.Color='red'"), "");
  EXPECT_EQ(m.section("htmlgen"), nullptr);
  EXPECT_EQ(modify(m, "DataWindow.htmlgen.ObjectName='dw_1'"), "");
  ASSERT_NE(m.section("htmlgen"), nullptr);
  EXPECT_EQ(describe(m, "DataWindow.HTMLGen.ObjectName"), "dw_1");
  ModelResult back = parse_model(m.print());
  ASSERT_TRUE(back) << back.error;
  EXPECT_TRUE(*back.model == m);
}

TEST(DwModify, ErrorTextsPointAtTheLineAndColumnOfTheItem) {
  Model m = fixture();
  EXPECT_EQ(modify(m, "DataWindow.htmldw='yes'\n  zz.text='a'"), "Line 2 Column 3: unknown object zz (zz.text='a')");
  EXPECT_EQ(modify(m, "pad.text='a'  nome.x=abc"), "Line 1 Column 15: a number is expected (nome.x=abc)");
  EXPECT_EQ(modify(m, "pad.text 'a'"), "Line 1 Column 10: incorrect syntax.");
}

TEST(DwModify, LongStatementsOnOneLineAreReadInLinearTime) {
  Model m = fixture();
  std::string statement;
  for (int i = 0; i < 20000; ++i) statement += "pad.text='" + std::to_string(i) + "' ";
  EXPECT_EQ(modify(m, statement), "");
  EXPECT_EQ(describe(m, "pad.text"), "19999");
  const std::string err = modify(m, statement + "zz.x=1");
  EXPECT_TRUE(err.starts_with("Line 1 Column " + std::to_string(statement.size() + 1) + ":")) << err.substr(0, 60);
}

TEST(DwModify, SetSqlSelectAndTheFunctionShorthands) {
  Model m = fixture();
  EXPECT_EQ(set_sql_select(m, "  select a from b"), 1);
  EXPECT_EQ(describe(m, "DataWindow.Table.Select"), "  select a from b");
  EXPECT_EQ(set_sql_select(m, "update b set a = 1"), -1);
  EXPECT_EQ(set_sql_select(m, ""), -1);
  EXPECT_EQ(describe(m, "DataWindow.Table.Select"), "  select a from b") << "a refused text changes nothing";

  EXPECT_EQ(get_format(m, 3), "#,##0.00");
  EXPECT_EQ(set_format(m, 3, "0.0"), 1);
  EXPECT_EQ(describe(m, "saldo.Format"), "0.0");
  EXPECT_EQ(set_format(m, 9, "0"), -1);
  EXPECT_EQ(get_validate(m, 3), "saldo >= 0");
  EXPECT_EQ(set_validate(m, 3, "saldo > 1"), 1);
  EXPECT_EQ(describe(m, "saldo.Validation"), "saldo > 1");

  EXPECT_EQ(get_value(m, 2, 2), "Bia\tB");
  EXPECT_EQ(get_value(m, 2, 3), "");
  EXPECT_EQ(set_value(m, 2, 3, "Cid\tC"), 1);
  EXPECT_EQ(describe(m, "nome.Values"), "Ana\tA/Bia\tB/Cid\tC/");
  EXPECT_EQ(clear_values(m, 2), 1);
  EXPECT_EQ(m.column(2)->code_table().size(), 0u);
}

TEST(DwModel, ColumnTypesAndLookups) {
  struct Case {
    const char* declared;
    ColumnKind kind;
    int size;
    const char* what;
  };
  const Case cases[] = {
      {"char(40)", ColumnKind::Char, 40, "char with width"},
      {"CHAR(204800)", ColumnKind::Char, 204800, "letter case and a large width"},
      {"decimal(2)", ColumnKind::Decimal, 2, "decimal places"},
      {"number", ColumnKind::Number, 0, "number"},
      {"long", ColumnKind::Long, 0, "long"},
      {"ulong", ColumnKind::ULong, 0, "ulong"},
      {"datetime", ColumnKind::DateTime, 0, "datetime"},
      {"date", ColumnKind::Date, 0, "date"},
      {"time", ColumnKind::Time, 0, "time"},
      {"real", ColumnKind::Real, 0, "real"},
      {"blob", ColumnKind::Blob, 0, "blob"},
      {"geometry", ColumnKind::Other, 0, "unknown word is kept as other"},
      {"char(x)", ColumnKind::Char, 0, "unreadable width"},
  };
  for (const Case& c : cases) {
    const ColType t = ColType::parse(c.declared);
    EXPECT_EQ(t.kind, c.kind) << c.what;
    EXPECT_EQ(t.size, c.size) << c.what;
  }
  const Model m = fixture();
  EXPECT_EQ(m.column("NOME")->number, 2);
  EXPECT_EQ(m.column(3)->name, "saldo");
  EXPECT_EQ(m.column(0), nullptr);
  EXPECT_EQ(m.column_number("x"), 0);
  EXPECT_EQ(m.column_control(3)->get("format"), "#,##0.00");
  EXPECT_EQ(m.controls_of("compute").front()->get("expression"), "sum(saldo for all)");
  EXPECT_EQ(m.table.arguments.size(), 2u);
  EXPECT_EQ(m.column(2)->code_table(), (std::vector<CodeEntry>{{"Ana", "A"}, {"Bia", "B"}}));
}

TEST(DwModel, SourcesWithoutColumnsAreRefused) {
  struct Case {
    const char* text;
    const char* expected;
    const char* what;
  };
  const Case cases[] = {
      {"", "Line 1 column 1: expected a table section", "empty text"},
      {"release 19;\ndatawindow(units=0)\nheader(height=1)\n", "Line 3 column 1: expected a table section",
       "no table section"},
      {"release 19;\ndatawindow(units=0)\ntable(retrieve=\"select 1\")\ntext(band=header)\n",
       "Line 3 column 1: expected a table section with at least one column", "a table without columns"},
      {"release 19;\ndatawindow(units=0\ntable(column=(type=long name=a dbname=\"a\"))", "Line 3",
       "a syntax error comes first"},
  };
  for (const Case& c : cases) {
    ModelResult r = parse_model(c.text);
    EXPECT_FALSE(r) << c.what;
    EXPECT_TRUE(r.error.starts_with(c.expected)) << c.what << ": " << r.error;
  }
}

TEST(DwModel, AttributesOfTheWrongShapeAreKeptAsWritten) {
  ModelResult r = parse_model(
      "table(column=(type=long name=a dbname=\"a\" key=perhaps criteria.required=yes) updatewhere=abc "
      "arguments=(x) retrieve=\"select a from t\")\n"
      "data(1 2 3)\n");
  ASSERT_TRUE(r) << r.error;
  const Model& m = *r.model;
  EXPECT_FALSE(m.table.updatewhere.has_value());
  ASSERT_EQ(m.table.extra.size(), 2u);
  EXPECT_EQ(m.table.extra[0].name, "updatewhere");
  EXPECT_EQ(m.table.columns[0].extra.size(), 2u);
  EXPECT_EQ(describe(m, "a.criteria.required"), "yes");
  ASSERT_TRUE(m.data.has_value());
  EXPECT_EQ(m.data->size(), 3u);
  ModelResult back = parse_model(m.print());
  ASSERT_TRUE(back) << back.error;
  EXPECT_TRUE(*back.model == m);
}

// The index of a Modify statement answers what a scan of the control list answers (the first
// control of a name or of a column), through appends and rebuilds.
TEST(DwModel, ControlIndexAnswersAsTheScan) {
  Model m = fixture();
  m.controls.push_back(Control{"text", "NOME_L", {{"band", SyntaxValue::word("header")}}});  // a repeated name
  ControlIndex index(m);
  const std::vector<std::string> names = {"nome_l", "Nome_L", "pad", "fnc", "id", "nome", "saldo",
                                          "c_total", "new_t", "", "nosuch"};
  auto same_as_scan = [&](const char* when) {
    for (const std::string& n : names)
      EXPECT_EQ(index.control(n), m.control(n)) << when << ": " << n;
    for (int id = 0; id <= 5; ++id)
      EXPECT_EQ(index.column_control(id), m.column_control(id)) << when << ": column " << id;
  };
  same_as_scan("built");
  m.controls.push_back(Control{"text", "new_t", {}});
  index.appended();
  m.controls.push_back(Control{"column", "saldo_2", {{"id", SyntaxValue::word("3")}}});  // a second one of #3
  index.appended();
  m.controls.push_back(Control{"text", "", {}});
  index.appended();
  same_as_scan("appended");
  ASSERT_EQ(index.control("new_t"), &m.controls[m.controls.size() - 3]);
  m.controls.erase(m.controls.begin());  // the first nome_l: the repeated one answers now
  index.rebuild();
  same_as_scan("erased");
  EXPECT_EQ(index.control("nome_l")->name, "NOME_L");
  m.column_control(3)->set("id", SyntaxValue::word("1"));
  index.rebuild();
  same_as_scan("renumbered");
  EXPECT_EQ(index.column_control(3)->name, "saldo_2");
}

// Items of one statement find the controls that the items before them created, destroyed or
// renumbered.
TEST(DwModify, ItemsSeeTheControlsOfTheItemsBefore) {
  struct Case {
    std::string statement;
    const char* refused;  // part of the error text; "" when every item applies
    const char* question;
    const char* answer;
  };
  const Case cases[] = {
      {"create text(band=header name=t1 text=\"a\") destroy t1 create text(band=header name=T1 text=\"b\") "
       "t1.text='c'", "", "t1.Text", "c"},
      {"create text(band=header name=t1 text=\"a\") create text(band=header name=t1 text=\"b\")",
       "already in use", "t1.Text", "a"},
      {"destroy nome_l nome_l.text='x'", "unknown object nome_l", "nome_l.Type", "!"},
      {"destroy nome_l destroy nome_l", "no object named nome_l", "pad.Type", "text"},
      {"destroy column nome saldo.format='0.0' #2.format='0.00'", "", "saldo.Format #2.Name", "0.00\nsaldo"},
      {"destroy column id #1.format='x' saldo.format='y'", "", "nome.Format saldo.Format", "x\ny"},
      {"destroy column nome nome.format='x'", "unknown object nome", "#2.Name", "saldo"},
      {"nome_l.name='other' other.text='x'", "cannot be changed", "nome_l.Text other.Type", "Nome\n!"},
      {"create text(band=header name=nome text=\"x\")", "already in use", "nome.Type", "column"},
      {"create column(band=detail id=3 name=saldo_2 x=\"0\" y=\"0\" height=\"10\" width=\"10\") #3.format='z'",
       "", "saldo.Format saldo_2.Type", "z\ncolumn"},
      {"destroy saldo create column(band=detail id=3 name=saldo_2 format=\"a\") #3.format='z'", "",
       "saldo_2.Format", "z"},
  };
  for (const Case& c : cases) {
    Model m = fixture();
    const std::string r = modify(m, c.statement);
    if (*c.refused == '\0') EXPECT_EQ(r, "") << c.statement;
    else EXPECT_NE(r.find(c.refused), std::string::npos) << c.statement << ": " << r;
    EXPECT_EQ(describe(m, c.question), c.answer) << c.statement;
  }
}

}  // namespace
}  // namespace platform::dw
