// Tests of the printer class over the registry store (the default printer's text, installed
// printers, a refused default, the calls that have no meaning on the server), of jobs spooled to
// the ports, and of nv_datastore's save as PDF through the session's printing.
#include "printing/u_nv_printer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/session_drive.h"
#include "datawindow/nv_datastore.h"
#include "datawindow/u_ds_print.h"
#include "objects/system_library.h"
#include "platform/dw/print.h"
#include "platform/win/registry.h"
#include "platform/win/temp_folder_test.h"
#include "printing/printing_setup.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
namespace win = platform::win;
namespace rt = platform::rt;
namespace dw = platform::dw;

std::string read(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

class PrinterStore : public ::testing::Test {
 protected:
  win::DriveMap drive() const { return win::DriveMap::at(tmp.path()); }
  void set_device(const std::string& text) {
    auto reg = win::Registry::open(drive());
    ASSERT_TRUE(reg);
    ASSERT_EQ(reg.value().create_key(u_nv_printer::windows_key), win::error_success);
    ASSERT_EQ(reg.value().set_value(u_nv_printer::windows_key, "Device", win::RegValue::sz(text)), win::error_success);
  }
  std::string device() {
    auto reg = win::Registry::open(drive());
    auto v = reg.value().get_value(u_nv_printer::windows_key, "Device");
    return v ? v->as_string().value_or("") : "";
  }
  win::testing::TempFolder tmp;
};

TEST_F(PrinterStore, PrintersAndTheDefault) {
  u_nv_printer p(drive());
  std::vector<std::string> names{"stale"};
  EXPECT_EQ(p.of_getprinters(names), 0) << "no printers";
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(p.of_getdefaultprinter(), "");

  ASSERT_TRUE(p.install("PDFCreator", "SPOOL:\\quorin\\spool\\pdfcreator\\"));
  ASSERT_TRUE(p.install("PS1", "FILE:\\quorin\\out\\ps1.ps"));
  EXPECT_EQ(p.of_getprinters(names), 2);
  EXPECT_EQ(names, (std::vector<std::string>{"PDFCreator", "PS1"}));
  EXPECT_EQ(p.of_getprinterdriver("PDFCreator"), "winspool,SPOOL:\\quorin\\spool\\pdfcreator\\");
  EXPECT_EQ(p.of_getprinterdriver("nenhuma"), "");
  EXPECT_EQ(p.of_getprinterport("PDFCreator"), "");
  EXPECT_EQ(p.print_get_printers(), "PDFCreator\twinspool\tSPOOL:\\quorin\\spool\\pdfcreator\\\nPS1\twinspool\tFILE:\\quorin\\out\\ps1.ps");

  struct Case {
    std::string device, expected, why;
  } cases[] = {
      {"PDFCreator,winspool,Ne00:", "PDFCreator", "name before the first comma"},
      {"PDFCreator", "", "no comma: no name"},
      {",winspool,Ne00:", "", "an empty name"},
  };
  for (const auto& c : cases) {
    set_device(c.device);
    EXPECT_EQ(p.of_getdefaultprinter(), c.expected) << c.why;
  }

  set_device("PS1,winspool,FILE:x,");
  EXPECT_TRUE(p.of_setdefaultprinter("PDFCreator"));
  EXPECT_EQ(device(), "PDFCreator,winspool,SPOOL:\\quorin\\spool\\pdfcreator\\,") << "name, Devices text, a final comma";
  for (const char* refused : {"PDF", "pdfcreator", "PDFCreator ", ""}) {
    EXPECT_FALSE(p.of_setdefaultprinter(refused)) << "not installed: '" << refused << "'";
    EXPECT_EQ(p.of_getdefaultprinter(), "PDFCreator");
  }

  EXPECT_EQ(p.of_getprinterdc("PS1"), 0);
  EXPECT_EQ(p.getlasterror(), 50);
  EXPECT_EQ(p.of_printerproperties("PS1"), -1);
  EXPECT_EQ(p.of_getprinterhandle("PS1"), -1);
  EXPECT_EQ(p.of_deletedc(0), 0);
}

TEST_F(PrinterStore, JobsGoToTheirPorts) {
  u_nv_printer p(drive());
  ASSERT_TRUE(p.install("Fila", "SPOOL:\\quorin\\spool\\fila\\"));
  ASSERT_TRUE(p.install("Arquivo", "FILE:\\quorin\\out.ps"));
  ASSERT_TRUE(p.install("Sem porta", "Ne00:"));
  fs::create_directories(tmp.path() / "quorin");
  EXPECT_EQ(p.spool("Fila", "a", "%!PS one"), "");
  EXPECT_EQ(p.spool("Fila", "b", "%!PS two"), "");
  EXPECT_EQ(read(tmp.path() / "quorin" / "spool" / "fila" / "job00001.ps"), "%!PS one");
  EXPECT_EQ(read(tmp.path() / "quorin" / "spool" / "fila" / "job00002.ps"), "%!PS two") << "each job a file";
  EXPECT_EQ(p.spool("Arquivo", "a", "%!PS three"), "");
  EXPECT_EQ(read(tmp.path() / "quorin" / "out.ps"), "%!PS three");
  EXPECT_EQ(p.spool("Fil", "a", "x"), "A impressora 'Fil' não existe.") << "names match exactly";
  EXPECT_NE(p.spool("Sem porta", "a", "x").find("não tem porta"), std::string::npos);
  EXPECT_EQ(p.spool("", "a", "x"), "A impressora '' não existe.") << "no default printer";
  ASSERT_TRUE(p.of_setdefaultprinter("Arquivo"));

  // Print of a DataStore goes to its DataWindow.Printer, else to the default printer.
  dw::DataStore ds;
  std::string e;
  ASSERT_EQ(ds.create("release 10;\ndatawindow(units=1)\nheader(height=20)\ndetail(height=20)\n"
                      "table(column=(type=char(10) name=a dbname=\"a\"))\n"
                      "column(band=detail id=1 x=\"0\" y=\"0\" width=\"100\" height=\"20\" name=a)\n",
                      e),
            1)
      << e;
  ds.insert_row(0);
  ds.set_item(1, "a", rt::Value::string("linha"));
  store_print_services services(drive());
  EXPECT_EQ(dw::print_datastore(ds, services, e), 1) << e;
  EXPECT_NE(read(tmp.path() / "quorin" / "out.ps").find("(linha) QT"), std::string::npos);
}

TEST_F(PrinterStore, DataStoreSaveAsPdfThroughTheSession) {
  auto registry = std::make_shared<rt::ClassRegistry>();
  rt::add_classes<nv_datastore, u_ds_print, ucom_msg>(*registry);
  auto s = std::make_shared<rt::Session>(registry, system_library_list(), "tellavo");
  set_session_drive(*s, drive());
  install_printing(*s);
  fs::create_directories(tmp.path() / "quorin");
  fs::create_directories(tmp.path() / "out");
  u_nv_printer(drive()).install("PS1", "SPOOL:\\quorin\\spool\\ps1\\");
  struct Case {
    std::string ini;
    int result;
    std::string error;
  } cases[] = {
      {"", 1, ""},
      {"[QUORIN]\r\nPS_PRINTER=PS1\r\n", 1, ""},
      {"[QUORIN]\r\nPS_PRINTER=PS\r\n", -1, "Erro: A impressora 'PS' não existe. (1)"},
  };
  for (const auto& c : cases) {
    std::ofstream(tmp.path() / "quorin" / "quorin.ini", std::ios::binary) << c.ini;
    auto ds = s->create_as<nv_datastore>("nv_datastore");
    std::string e;
    ASSERT_EQ(ds->create("release 10;\ndatawindow(units=1)\ndetail(height=20)\n"
                         "table(column=(type=char(10) name=a dbname=\"a\"))\n"
                         "column(band=detail id=1 x=\"0\" y=\"0\" width=\"100\" height=\"20\" name=a)\n",
                         e),
              1)
        << e;
    fs::remove(tmp.path() / "out" / "a.pdf");
    EXPECT_EQ(ds->saveas("\\out\\a.pdf", dw::SaveAsType::PDF, true), c.result) << c.ini << ds->getlasterrorstring();
    EXPECT_EQ(fs::exists(tmp.path() / "out" / "a.pdf"), c.result == 1) << c.ini;
    if (c.result == 1) {
      EXPECT_EQ(read(tmp.path() / "out" / "a.pdf").rfind("%PDF-", 0), 0u);
    }
    if (!c.error.empty()) {
      EXPECT_EQ(ds->getlasterrorstring().rfind(c.error, 0), 0u) << ds->getlasterrorstring();
    }
  }
}

TEST_F(PrinterStore, AReportPrintsItselfToATemporaryPdf) {
  auto registry = std::make_shared<rt::ClassRegistry>();
  rt::add_classes<nv_datastore, u_ds_print, ucom_msg>(*registry);
  auto s = std::make_shared<rt::Session>(registry, system_library_list(), "tellavo");
  set_session_drive(*s, drive());
  fs::create_directories(tmp.path() / "quorin" / "temp");
  auto report = s->make<u_ds_print>();
  std::string pdf, error;
  EXPECT_FALSE(report->uof_print_pdf(pdf, error)) << "no printing installed";
  EXPECT_EQ(error, "Nenhum gerador de PDF está configurado.");
  install_printing(*s);
  std::string e;
  ASSERT_EQ(report->create("release 10;\ndatawindow(units=1)\ndetail(height=20)\n"
                           "table(column=(type=char(10) name=a dbname=\"a\"))\n"
                           "column(band=detail id=1 x=\"0\" y=\"0\" width=\"100\" height=\"20\" name=a)\n",
                           e),
            1)
      << e;
  report->engine().insert_row(0);
  report->engine().set_item(1, "a", rt::Value::string("linha"));
  error.clear();
  ASSERT_TRUE(report->uof_print_pdf(pdf, error)) << error;
  EXPECT_EQ(pdf.rfind("\\QUORIN\\TEMP\\", 0), 0u) << pdf;
  const auto host = drive().map_path(pdf);
  EXPECT_EQ(read(host).rfind("%PDF-", 0), 0u);
  EXPECT_FALSE(fs::exists(host.string().substr(0, host.string().size() - 4) + ".prn")) << "no printer file left";
}

}  // namespace
}  // namespace quorin
