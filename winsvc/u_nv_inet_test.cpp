// Tests of the network client against loopback servers the tests start and stop: requests and
// their results, the events, URLs and cookies, download and upload, HTTPS with server
// verification and client certificates chosen by serial, SOAP faults and encodings, and FTP.
#include "winsvc/u_nv_inet.h"

#include <chrono>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "platform/runtime/session.h"
#include "platform/win/debug_output.h"
#include "platform/win/temp_folder_test.h"
#include "winsvc/inet_test_servers.h"
#include "winsvc/u_nv_capicom.h"

namespace quorin {
namespace {

namespace rt = platform::rt;
namespace win = platform::win;
namespace fs = std::filesystem;

std::string text(const rt::Blob& b) { return std::string(b.begin(), b.end()); }
rt::Blob blob(const std::string& s) { return rt::Blob(s.begin(), s.end()); }
std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
std::string b64(const std::string& in) {
  static constexpr char k[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    const unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8 | (unsigned char)in[i + 2];
    out += {k[v >> 18], k[(v >> 12) & 63], k[(v >> 6) & 63], k[v & 63]};
  }
  if (i + 1 == in.size()) {
    const unsigned v = (unsigned char)in[i] << 16;
    out += {k[v >> 18], k[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == in.size()) {
    const unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8;
    out += {k[v >> 18], k[(v >> 12) & 63], k[(v >> 6) & 63], '='};
  }
  return out;
}

// Records the events of a request in order.
struct Recorder : u_nv_http_callback {
  std::vector<std::string> events;
  std::vector<std::int32_t> sizes;
  str_http_header_info header;
  void onconnecting(const std::string& h) override { events.push_back("connecting " + h); }
  void onconnected(const std::string& h) override { events.push_back("connected " + h); }
  void onrequestsending(const std::string& v, const std::string& u) override { events.push_back("sending " + v + " " + u); }
  void onrequestsent(const std::string& v, const std::string& u, const str_http_header_info& h) override {
    events.push_back("sent " + v + " " + u);
    header = h;
  }
  void onreceivingdata(const rt::Blob&, std::int32_t n) override { sizes.push_back(n); }
  void onreceivecomplete() override { events.push_back("complete"); }
  void onerror(std::int32_t code, const std::string&) override { events.push_back("error " + std::to_string(code)); }
};

class Inet : public ::testing::Test {
 protected:
  Inet()
      : drive_(win::DriveMap::at(tmp_.path() / "drive", tmp_.path() / "drive")),
        session_(std::make_shared<rt::ClassRegistry>()) {
    fs::create_directories(tmp_.path() / "drive" / "quorin" / "temp");
    fs::create_directories(tmp_.path() / "uploads");
  }
  testing::ServerProcess& http() {
    if (!http_) http_ = testing::start_http(tmp_.path() / "uploads");
    return *http_;
  }
  u_nv_inet client() { return u_nv_inet(drive_, &session_); }
  win::testing::TempFolder tmp_;
  win::DriveMap drive_;
  rt::Session session_;
  std::unique_ptr<testing::ServerProcess> http_;
};

TEST_F(Inet, VerbsBodiesAndContentTypes) {
  struct Case {
    const char* name;
    const char* verb;
    std::string header;
    std::string body;
    std::vector<std::string> want;
    std::vector<std::string> absent;
  };
  const std::vector<Case> cases = {
      {"GET sends no body and no type", "GET", "", "ignored", {"VERB GET", "BODY\n"}, {"Content-Type", "ignored"}},
      {"POST without a type is a form", "POST", "", "a=1",
       {"VERB POST", "H Content-Type: application/x-www-form-urlencoded", "BODY\na=1"}, {}},
      {"PUT with its body, no type", "PUT", "", "put body", {"VERB PUT", "BODY\nput body"}, {"Content-Type"}},
      {"DELETE with its body", "DELETE", "", "del", {"VERB DELETE", "BODY\ndel"}, {}},
      {"custom type in any case wins", "POST", "content-TYPE: text/plain\r\nX-Extra: 1", "x",
       {"H content-TYPE: text/plain", "H X-Extra: 1"}, {"x-www-form-urlencoded"}},
      {"custom header without a type keeps the automatic one", "POST", "X-Only: yes\r\n", "x",
       {"H X-Only: yes", "application/x-www-form-urlencoded"}, {}},
  };
  for (const auto& c : cases) {
    u_nv_inet inet = client();
    inet.set_custom_header(c.header);
    rt::Blob data = blob(c.body);
    const std::string verb = c.verb;
    const int rc = verb == "GET" ? inet.geturl(http().host(), "/echo", data)
                   : verb == "POST" ? inet.posturl(http().host(), "/echo", data)
                   : verb == "PUT" ? inet.puturl(http().host(), "/echo", data)
                                   : inet.deleteurl(http().host(), "/echo", data);
    ASSERT_EQ(rc, 1) << c.name << ": " << inet.getlasterrorstring();
    EXPECT_EQ(inet.getstatuscode(), 200u) << c.name;
    for (const auto& w : c.want) EXPECT_NE(text(data).find(w), std::string::npos) << c.name << " wants " << w << "\n" << text(data);
    for (const auto& a : c.absent) EXPECT_EQ(text(data).find(a), std::string::npos) << c.name << " must not hold " << a;
  }
}

TEST_F(Inet, StatusesRedirectsAndEmptyBodies) {
  struct Case {
    const char* path;
    int rc;
    std::uint32_t status;
    std::string body_start;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"/status/404", -404, 404, "status 404", "Not Found (404)"},
      {"/status/500", -500, 500, "status 500", "Internal Server Error (500)"},
      {"/status/204", 1, 204, "", ""},
      {"/redirect", 1, 200, "VERB GET\nPATH /echo", ""},
      {"/empty", 1, 200, "", ""},
  };
  for (const auto& c : cases) {
    u_nv_inet inet = client();
    Recorder rec;
    rt::Blob data = blob("x");
    const int rc = inet.posturl(http().host(), c.path, data, &rec);
    EXPECT_EQ(rc, c.rc) << c.path;
    EXPECT_EQ(inet.getstatuscode(), c.status) << c.path;
    EXPECT_EQ(text(data).substr(0, c.body_start.size()), c.body_start) << c.path;
    if (c.body_start.empty()) {
      EXPECT_TRUE(data.empty()) << c.path;
    }
    EXPECT_EQ(inet.getlasterrorstring(), c.error) << c.path;
    EXPECT_EQ(rec.sizes.back(), 0) << c.path << ": the last read is empty";
    EXPECT_EQ(rec.header.status_code, c.status) << c.path;
  }
  // the events of one request, in order; an empty body gives one read of size 0
  u_nv_inet inet = client();
  Recorder rec;
  rt::Blob data;
  ASSERT_EQ(inet.geturl(http().host(), "/empty", data, &rec), 1);
  const std::vector<std::string> want{"connecting " + http().host(), "connected " + http().host(), "sending GET /empty",
                                      "sent GET /empty", "complete"};
  EXPECT_EQ(rec.events, want);
  EXPECT_EQ(rec.sizes, std::vector<std::int32_t>{0});
  EXPECT_EQ(rec.header.status_text, "OK");
  EXPECT_EQ(rec.header.content_length, 0u);
  ASSERT_EQ(inet.geturl(http().host(), "/bytes/1000", data, &rec), 1);
  EXPECT_EQ(rec.header.content_length, 1000u);
  EXPECT_EQ(rec.header.content_encoding, "");
  // a new request clears the error text of the last one
  ASSERT_EQ(inet.geturl(http().host(), "/status/404", data), -404);
  ASSERT_EQ(inet.geturl(http().host(), "/echo", data), 1);
  EXPECT_EQ(inet.getlasterrorstring(), "");
}

TEST_F(Inet, EachRequestGoesWhereItSays) {
  auto other_server = testing::start_http(tmp_.path() / "uploads");
  testing::ServerProcess& other = *other_server;
  u_nv_inet inet = client();
  rt::Blob data;
  ASSERT_EQ(inet.geturl(http().host(), "/echo", data), 1);
  EXPECT_NE(text(data).find("SELF " + std::to_string(http().port())), std::string::npos);
  ASSERT_EQ(inet.geturl("http://" + other.host() + "/echo", data), 1);
  EXPECT_NE(text(data).find("SELF " + std::to_string(other.port())), std::string::npos);
  ASSERT_EQ(inet.geturl(http().host(), "/echo", data), 1);
  EXPECT_NE(text(data).find("SELF " + std::to_string(http().port())), std::string::npos);
  // an https:// URL holds for its own request only: the next plain one is http again
  EXPECT_EQ(inet.geturl("https://" + other.host() + "/echo", data), -30);
  ASSERT_EQ(inet.geturl(other.host(), "/echo", data), 1) << inet.getlasterrorstring();
}

TEST_F(Inet, RefusedRequests) {
  struct Case {
    const char* name;
    std::string url;
    std::string header;
    int rc;
    std::uint32_t code;
  };
  const std::string h = http().host();
  const std::vector<Case> cases = {
      {"another scheme", "ftp://" + h + "/x", "", -20, 12006},
      {"a redirect to ftp", "http://" + h + "/redirect-ftp", "", -30, 12048},
      {"a lone LF in a header", "http://" + h + "/echo", "X-A: 1\nX-B: 2", -20, 12153},
      {"a CR in a header", "http://" + h + "/echo", "X-A: 1\rX-B: 2", -20, 12153},
      {"a header line without a name", "http://" + h + "/echo", "X-A: 1\r\n: 2", -20, 12153},
      {"a host with a user part", "http://u@" + h + "/echo", "", -10, 12005},
      {"a port out of range", "http://127.0.0.1:70000/echo", "", -10, 12005},
      {"a path with a line break", "http://" + h + "/echo\r\nX: 1", "", -20, 12005},
      {"nobody listening", "http://127.0.0.1:1/echo", "", -10, 12029},
  };
  for (const auto& c : cases) {
    u_nv_inet inet = client();
    inet.set_custom_header(c.header);
    rt::Blob data = blob("body");
    EXPECT_EQ(inet.posturl(c.url, data), c.rc) << c.name;
    EXPECT_EQ(inet.getlasterrorcode(), c.code) << c.name << ": " << inet.getlasterrorstring();
    EXPECT_FALSE(inet.getlasterrorstring().empty()) << c.name;
    if (c.rc > -40) {
      EXPECT_EQ(text(data), "body") << c.name << ": the request body stays";
    }
  }
}

TEST_F(Inet, ReceiveTimeOut) {
  u_nv_inet inet = client();
  inet.set_rec_timeout(300);
  rt::Blob data;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(inet.geturl(http().host(), "/silence", data), -30);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  EXPECT_EQ(inet.getlasterrorcode(), 12002u);
  EXPECT_NE(inet.getlasterrorstring().find("The request has timed out."), std::string::npos);
}

TEST_F(Inet, SplitUrlEncodeAndTokens) {
  struct Split {
    std::string url, host, path;
    bool ssl;
  };
  for (const auto& c : std::vector<Split>{{"HTTPS://host:8443/a/b", "host:8443", "/a/b", true},
                                          {"http://host/x?y=1", "host", "/x?y=1", false},
                                          {"bare.host", "bare.host", "/", false},
                                          {"host:81", "host:81", "/", false}}) {
    u_nv_inet inet = client();
    std::string host, path;
    EXPECT_EQ(inet.spliturl(c.url, host, path), 1);
    EXPECT_EQ(host, c.host) << c.url;
    EXPECT_EQ(path, c.path) << c.url;
  }
  struct Enc {
    std::string in, out;
  };
  for (const auto& c : std::vector<Enc>{{"a 9", "a%209"},
                                        {"AZaz09-._~", "AZaz09-._~"},
                                        {"a&b=c/d?", "a%26b%3Dc%2Fd%3F"},
                                        {"ç", "%C3%A7"},
                                        {"\xe2\x84\xa2", "%E2%84%A2"},
                                        {"", ""}}) {
    EXPECT_EQ(u_nv_inet::urlencode(c.in), c.out) << c.in;
  }
  EXPECT_EQ(u_nv_inet::of_getbit(5, 1), true);
  EXPECT_EQ(u_nv_inet::of_getbit(5, 2), false);
  EXPECT_EQ(u_nv_inet::of_getbit(5, 3), true);
  EXPECT_EQ(u_nv_inet::of_getbit(std::nullopt, 1), std::nullopt);
  std::optional<std::string> src = std::string("a,b,c");
  EXPECT_EQ(u_nv_inet::of_gettoken(src, std::string(",")), "a");
  EXPECT_EQ(src, "b,c");
  std::optional<std::string> rest = std::string("abc");
  EXPECT_EQ(u_nv_inet::of_gettoken(rest, std::string(";")), "abc");
  EXPECT_EQ(rest, "");
  EXPECT_EQ(u_nv_inet::of_gettoken(rest, std::nullopt), std::nullopt);
}

TEST_F(Inet, Cookies) {
  EXPECT_EQ(u_nv_inet::cookie_text("a", "", rt::Date{1950, 1, 1}), "a = ; expires = Sun,01-Jan-1950 00:00:00 GMT");
  EXPECT_EQ(u_nv_inet::cookie_text("n", "v", std::nullopt), "n = v");
  EXPECT_EQ(u_nv_inet::cookie_text("n", "v", rt::Date{2030, 7, 4}), "n = v; expires = Thu,04-Jul-2030 00:00:00 GMT");
  u_nv_inet inet = client();
  const std::string url = "http://" + http().host() + "/";
  EXPECT_TRUE(inet.cookie_set(url, "sessao", "abc"));
  EXPECT_TRUE(inet.cookie_set(url, "longa", "x", rt::Date{2099, 1, 1}));
  EXPECT_FALSE(inet.cookie_set(url, "bad;name", "x"));
  EXPECT_FALSE(inet.cookie_set(url, "n", "a\r\nSet-Cookie: x=1"));
  EXPECT_FALSE(inet.cookie_set("ftp://host/", "n", "v"));
  rt::Blob data;
  ASSERT_EQ(inet.geturl(http().host(), "/setcookie", data), 1);
  ASSERT_EQ(inet.geturl(http().host(), "/echo", data), 1);
  const std::string echo = text(data);
  EXPECT_NE(echo.find("sessao=abc"), std::string::npos) << echo;
  EXPECT_NE(echo.find("longa=x"), std::string::npos);
  EXPECT_NE(echo.find("srv=1"), std::string::npos) << "a server's cookie is kept";
  EXPECT_TRUE(inet.cookie_delete(url, "sessao"));
  ASSERT_EQ(inet.geturl(http().host(), "/echo", data), 1);
  EXPECT_EQ(text(data).find("sessao="), std::string::npos);
  // another object has its own cookies
  u_nv_inet second = client();
  ASSERT_EQ(second.geturl(http().host(), "/echo", data), 1);
  EXPECT_EQ(text(data).find("longa=x"), std::string::npos);
}

TEST_F(Inet, DownloadLeavesNoFileOnFailure) {
  const fs::path temp = tmp_.path() / "drive" / "quorin" / "temp";
  u_nv_inet inet = client();
  EXPECT_EQ(inet.download(http().host(), "/status/500", "\\quorin\\saida.bin"), -500);
  EXPECT_FALSE(fs::exists(tmp_.path() / "drive" / "quorin" / "saida.bin"));
  EXPECT_TRUE(fs::is_empty(temp)) << "no temporary file stays";
  Recorder rec;
  ASSERT_EQ(inet.download(http().host(), "/bytes/300000", "\\quorin\\saida.bin", &rec), 1) << inet.getlasterrorstring();
  std::string want;
  for (int i = 0; i < 300000; ++i) want += static_cast<char>(i % 256);
  EXPECT_EQ(read_all(tmp_.path() / "drive" / "quorin" / "saida.bin"), want);
  EXPECT_TRUE(fs::is_empty(temp));
  EXPECT_EQ(inet.download("http://" + http().host() + "/empty", "\\quorin\\vazio.bin"), 1);
  EXPECT_EQ(fs::file_size(tmp_.path() / "drive" / "quorin" / "vazio.bin"), 0u);
  // a target that cannot be written: -1, the temporary file kept and named
  EXPECT_EQ(inet.download(http().host(), "/echo", "\\naoexiste\\x.bin"), -1);
  EXPECT_NE(inet.getlasterrorstring().find("Não foi possível escrever no arquivo \\naoexiste\\x.bin."), std::string::npos);
}

TEST_F(Inet, UploadIsByteExact) {
  const fs::path drive = tmp_.path() / "drive";
  const std::string crlf_file = "first line\r\nsecond line\r\n";
  const std::string tricky = "----------ae0gL6Ef1ei4Ef1cH2Ef1Ef1gL6Ef1\r\n--\r\n\r\nContent-Type: x\r\n";
  win::testing::write_bytes(drive / "up" / "one.txt", crlf_file);
  win::testing::write_bytes(drive / "up" / "a \"quoted\" name.bin", tricky);
  u_nv_inet inet = client();
  rt::Blob data;
  ASSERT_EQ(inet.upload(http().host(), "/upload", {"\\up\\one.txt", "\\up\\a \"quoted\" name.bin"}, data), 1)
      << inet.getlasterrorstring() << text(data);
  EXPECT_EQ(read_all(tmp_.path() / "uploads" / "1.bin"), crlf_file);
  EXPECT_EQ(read_all(tmp_.path() / "uploads" / "2.bin"), tricky);
  const std::string answer = text(data);
  EXPECT_NE(answer.find("name=\"Filedata1\"; filename=\"one.txt\""), std::string::npos) << answer;
  EXPECT_NE(answer.find("name=\"Filedata2\"; filename=\"a %22quoted%22 name.bin\""), std::string::npos) << answer;
  // a file that cannot be read fails the upload before anything is sent
  fs::remove(tmp_.path() / "uploads" / "1.bin");
  EXPECT_EQ(inet.upload(http().host(), "/upload", {"\\up\\one.txt", "\\up\\missing.txt"}, data), -1);
  EXPECT_NE(inet.getlasterrorstring().find("Erro abrindo arquivo \\up\\missing.txt."), std::string::npos);
  EXPECT_FALSE(fs::exists(tmp_.path() / "uploads" / "1.bin"));
}

// ---- HTTPS ------------------------------------------------------------------------------------

class InetTls : public Inet {
 protected:
  InetTls()
      : certs_(tmp_.path() / "certs",
               {{"a1", "Cliente Teste", "0A1B2C"}, {"a2", "Cliente Teste", "0A1B2D"}, {"b", "Cliente Teste Dois", "FF01"}},
               "senha") {
    fs::create_directories(tmp_.path() / "drive" / "quorin" / "certs" / "root");
    fs::create_directories(tmp_.path() / "drive" / "quorin" / "certs" / "my");
    fs::copy_file(certs_.ca_pem, tmp_.path() / "drive" / "quorin" / "certs" / "root" / "ca.pem");
    for (const char* c : {"a1", "a2", "b"}) {
      fs::copy_file(certs_.dir / (std::string(c) + ".p12"),
                    tmp_.path() / "drive" / "quorin" / "certs" / "my" / (std::string(c) + ".p12"));
    }
    https_ = testing::start_http(tmp_.path() / "uploads", certs_.server_pem, certs_.server_key, certs_.ca_pem);
  }
  testing::TestCertificates certs_;
  std::unique_ptr<testing::ServerProcess> https_;
};

TEST_F(InetTls, ServerCertificateIsVerified) {
  u_nv_inet inet = client();
  inet.set_use_ssl(true);
  rt::Blob data;
  ASSERT_EQ(inet.geturl(https_->host(), "/echo", data), 1) << inet.getlasterrorstring();
  EXPECT_NE(text(data).find("PEER -"), std::string::npos) << "no client certificate was asked for";
  // without the root of "\quorin\certs\root\" the server is unknown
  platform::win::testing::TempFolder bare;
  u_nv_inet stranger(win::DriveMap::at(bare.path(), bare.path()), &session_);
  EXPECT_EQ(stranger.geturl("https://" + https_->host() + "/echo", data), -30);
  EXPECT_EQ(stranger.getlasterrorcode(), 12045u) << stranger.getlasterrorstring();
  // by a name the certificate does not hold
  EXPECT_EQ(inet.geturl("https://localhost:" + std::to_string(https_->port()) + "/echo", data), 1)
      << "localhost is in the certificate";
}

TEST_F(InetTls, ClientCertificateBySerial) {
  struct Case {
    std::string serial;
    int rc;
    std::string peer;
  };
  const std::vector<Case> cases = {
      {"0a1b2c", 1, "A1B2C"},       // lower case
      {"00:0A:1B:2D", 1, "A1B2D"},  // same common name, other serial; separators and zeros
      {"ff-01", 1, "FF01"},          // a common name that begins with another's
      {"0A1B2E", -20, ""},           // matches none: nothing is sent
      {"zz", -20, ""},               // no serial at all
  };
  for (const auto& c : cases) {
    u_nv_inet inet = client();
    inet.set_certificate_password("senha");
    inet.set_client_certificate(c.serial);
    rt::Blob data;
    EXPECT_EQ(inet.geturl("https://" + https_->host() + "/echo", data), c.rc) << c.serial << ": " << inet.getlasterrorstring();
    if (c.rc == 1) {
      const std::string echo = text(data);
      const auto at = echo.find("PEER ");
      ASSERT_NE(at, std::string::npos);
      const std::string peer = echo.substr(at + 5, echo.find('\n', at) - at - 5);
      EXPECT_EQ(u_nv_capicom::normalise_serial(peer), c.peer) << c.serial;
    } else {
      EXPECT_EQ(inet.getlasterrorcode(), 12044u) << c.serial;
    }
  }
  // the serial only matters over HTTPS
  u_nv_inet plain = client();
  plain.set_client_certificate("0A1B2E");
  rt::Blob data;
  EXPECT_EQ(plain.geturl(http().host(), "/echo", data), 1);
}

TEST_F(InetTls, CapicomStore) {
  u_nv_capicom capicom(drive_, capicom_settings{"senha", "", ""});
  EXPECT_EQ(capicom.find_by_serial_number("0A1B2C"), nullptr) << "no store open";
  capicom.store_open("my");
  auto a1 = capicom.find_by_serial_number("a1b2c");
  ASSERT_NE(a1, nullptr);
  EXPECT_EQ(a1->serialnumber, "A1B2C");
  EXPECT_NE(a1->subjectname.find("CN = Cliente Teste"), std::string::npos) << a1->subjectname;
  EXPECT_NE(a1->issuername.find("Quorin Teste CA"), std::string::npos);
  const std::int32_t ctx = capicom.get_cert_context_pointer(a1);
  EXPECT_GT(ctx, 0);
  ASSERT_NE(capicom.context(ctx), nullptr);
  EXPECT_NE(capicom.context(ctx)->certificate_pem.find("BEGIN CERTIFICATE"), std::string::npos);
  capicom.free_cert_context_pointer(ctx);
  EXPECT_EQ(capicom.context(ctx), nullptr);
  EXPECT_EQ(capicom.get_cert_context_pointer(nullptr), 0);
  // a wrong password reads nothing
  u_nv_capicom wrong(drive_, capicom_settings{"outra", "", ""});
  wrong.store_open("my");
  EXPECT_EQ(wrong.find_by_serial_number("0A1B2C"), nullptr);
  // an empty or unknown store, and a name that is not one folder
  u_nv_capicom other(drive_);
  other.store_open("vazio");
  EXPECT_EQ(other.find_by_serial_number("0A1B2C"), nullptr);
  other.store_open("..\\my");
  EXPECT_EQ(other.find_by_serial_number("0A1B2C"), nullptr);
}

TEST_F(InetTls, CapicomSelfTest) {
  struct Case {
    std::string serial;
    std::string line_start;
  };
  for (const auto& c : std::vector<Case>{{"FF01", "Sucesso!: PEER FF01"}, {"BEEF", "Erro!: Could not initialize"}}) {
    win::DebugCapture capture;
    u_nv_capicom capicom(drive_, capicom_settings{"senha", https_->host(), c.serial});
    capicom.teste();
    ASSERT_EQ(capture.lines().size(), 1u) << c.serial;
    EXPECT_EQ(capture.lines()[0].rfind(c.line_start, 0), 0u) << capture.lines()[0];
  }
}

// The six-argument request of descendants: basic authentication on SOAP requests only, and no
// line break smuggled in with it.
struct AuthClient : u_nv_inet {
  using u_nv_inet::u_nv_inet;
  int send(const std::string& host, const std::string& auth, bool soap_mode, rt::Blob& data) {
    set_soap_mode(soap_mode);
    const int rc = sendurl(host, "/echo", "POST", data, nullptr, auth);
    set_soap_mode(false);
    return rc;
  }
};

TEST_F(Inet, AuthenticationText) {
  AuthClient inet(drive_, &session_);
  rt::Blob data = blob("x");
  ASSERT_EQ(inet.send(http().host(), "dXNlcjpzZW5oYQ==", false, data), 1);
  EXPECT_EQ(text(data).find("Authorization"), std::string::npos) << "not a SOAP request: no line";
  data = blob("x");
  ASSERT_EQ(inet.send(http().host(), "dXNlcjpzZW5oYQ==", true, data), 1);
  EXPECT_NE(text(data).find("H Authorization: Basic dXNlcjpzZW5oYQ=="), std::string::npos) << text(data);
  EXPECT_NE(text(data).find("H Content-Type: application/soap+xml"), std::string::npos);
  data = blob("x");
  EXPECT_EQ(inet.send(http().host(), "abc\r\nX-Evil: 1", true, data), -20);
  EXPECT_EQ(inet.getlasterrorcode(), 12153u);
  EXPECT_EQ(text(data), "x");
}

// ---- SOAP without the log ---------------------------------------------------------------------

struct FixedSetting : inet_request_log {
  bool s = false;
  explicit FixedSetting(bool v) : s(v) {}
  bool soap12_fault_text() override { return s; }
  std::int32_t save_log(const soap_log_entry&, std::int32_t&, std::string&) override { return 0; }
};

TEST_F(Inet, SoapFaults) {
  const std::string f11 =
      "<?xml version=\"1.0\"?><soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
      "<soap:Fault><faultcode>soap:Server</faultcode><faultstring>Falha no servidor</faultstring></soap:Fault>"
      "</soap:Body></soap:Envelope>";
  const std::string f12 =
      "<?xml version=\"1.0\"?><env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\"><env:Body>"
      "<env:Fault><env:Code><env:Value>env:Sender</env:Value></env:Code><env:Reason><env:Text xml:lang=\"pt\">"
      "Pedido inválido</env:Text></env:Reason></env:Fault></env:Body></env:Envelope>";
  const std::string broken12 = "<env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\"><env:Body>";
  struct Case {
    const char* name;
    std::string answer;
    int status;
    bool ws_er_msg;
    int rc;
    std::string error;  // prefix of the last error text
    std::string error_end;
  };
  const std::vector<Case> cases = {
      {"1.1 fault at 500", f11, 500, false, -500, "Falha no servidor", "Falha no servidor"},
      {"1.1 fault at 200", f11, 200, false, 1, "Falha no servidor", "Falha no servidor"},
      {"1.2 fault at 500, WS_ER_MSG N", f12, 500, false, -500, "Internal Server Error (500)", "(500)"},
      {"1.2 fault at 500, WS_ER_MSG S", f12, 500, true, -500, "Internal Server Error (500)env:Sender",
       "Pedido inválido"},
      {"1.2 fault at 200, WS_ER_MSG S", f12, 200, true, 1, "env:Sender", "Pedido inválido"},
      {"1.2 answer that does not parse", broken12, 500, true, -500, "Internal Server Error (500)\r\nResposta não é XML válido", ""},
      {"no fault", "<ok/>", 200, true, 1, "", ""},
  };
  for (const auto& c : cases) {
    u_nv_inet inet = client();
    inet.set_request_log(std::make_shared<FixedSetting>(c.ws_er_msg));
    inet.set_custom_header("X-Status: " + std::to_string(c.status) + "\r\nX-Reply-B64: " + b64(c.answer));
    std::string ret = "old";
    EXPECT_EQ(inet.soap("http://" + http().host() + "/reply", "<pedido/>", ret), c.rc) << c.name;
    EXPECT_EQ(inet.i_cod_error, c.rc) << c.name;
    if (c.rc < 0) {
      EXPECT_EQ(ret, "") << c.name;
      EXPECT_EQ(inet.i_retorno_certillion, c.answer) << c.name;
    } else {
      EXPECT_EQ(ret, c.answer) << c.name;
    }
    const std::string err = inet.getlasterrorstring();
    EXPECT_EQ(err.substr(0, c.error.size()), c.error) << c.name << ": " << err;
    EXPECT_TRUE(err.size() >= c.error_end.size() && err.compare(err.size() - c.error_end.size(), c.error_end.size(), c.error_end) == 0)
        << c.name << ": " << err;
  }
}

TEST_F(Inet, SoapEncodingsAndContentType) {
  u_nv_inet inet = client();
  std::string ret;
  // UTF-8 request without a declaration: sent as UTF-8 (ç is two bytes), as application/soap+xml
  ASSERT_EQ(inet.soap("http://" + http().host() + "/echo", "<a>ç</a>", ret), 1);
  EXPECT_NE(ret.find("H Content-Type: application/soap+xml"), std::string::npos) << ret;
  EXPECT_NE(ret.find("H Content-Length: 9"), std::string::npos);
  EXPECT_NE(ret.find("<a>ç</a>"), std::string::npos);
  // a declaration of ISO-8859-1: ç is one byte on the wire
  inet.set_header_text(true);
  const std::string latin = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>ç</a>";
  ASSERT_EQ(inet.soap("http://" + http().host() + "/echo", latin, ret), 1);
  EXPECT_NE(ret.find("H Content-Type: text/xml"), std::string::npos);
  EXPECT_NE(ret.find("H Content-Length: " + std::to_string(latin.size() - 1)), std::string::npos) << ret;
  // a request that has no form in its declared encoding is not sent
  EXPECT_EQ(inet.soap("http://" + http().host() + "/echo", latin.substr(0, latin.size() - 4) + "\xe2\x84\xa2</a>", ret), -20);
  // the answer read in the encoding it declares
  const std::string answer = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>a\xe7\xe3o</r>";
  inet.set_custom_header("X-Reply-B64: " + b64(answer));
  ASSERT_EQ(inet.soap("http://" + http().host() + "/reply", "<p/>", ret), 1);
  EXPECT_EQ(ret, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>ação</r>");
  // the log switched on without a log to write to: the answer stays, the text says why
  inet.set_log_ativo(true);
  inet.set_custom_header("");
  ASSERT_EQ(inet.soap("http://" + http().host() + "/empty", "<p/>", ret), 1);
  EXPECT_EQ(inet.getlasterrorstring(), "Erro na geração do log. (o objeto não tem o registro de pedidos)");
  inet.set_log_ativo(false);
  // a custom Content-Type replaces the SOAP one
  inet.set_custom_header("Content-Type: application/xml; charset=utf-8");
  ASSERT_EQ(inet.soap("http://" + http().host() + "/echo", "<p/>", ret), 1);
  EXPECT_NE(ret.find("H Content-Type: application/xml; charset=utf-8"), std::string::npos);
  EXPECT_EQ(ret.find("text/xml"), std::string::npos);
}

// ---- FTP --------------------------------------------------------------------------------------

TEST_F(Inet, Ftp) {
  const fs::path root = tmp_.path() / "ftproot";
  fs::create_directories(root);
  auto ftp_server = testing::start_ftp(root, "quorin", "segredo");
  testing::ServerProcess& ftp = *ftp_server;
  {
    u_nv_inet wrong = client();
    EXPECT_FALSE(wrong.ftp_opensession(ftp.host(), "quorin", "errada"));
    EXPECT_EQ(wrong.getlasterrorcode(), 12014u) << wrong.getlasterrorstring();
    EXPECT_FALSE(wrong.ftp_putfile("\\x", "x")) << "no session";
  }
  u_nv_inet inet = client();
  rt::Blob data;
  ASSERT_EQ(inet.geturl(http().host(), "/echo", data), 1);
  ASSERT_TRUE(inet.ftp_opensession(ftp.host(), "quorin", "segredo")) << inet.getlasterrorstring();
  EXPECT_TRUE(inet.ftp_opensession(ftp.host(), "quorin", "segredo")) << "already open";
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  all += "\r\n\n\r";
  win::testing::write_bytes(tmp_.path() / "drive" / "local" / "bytes.bin", all);
  EXPECT_TRUE(inet.ftp_createdirectory("dados")) << inet.getlasterrorstring();
  std::string dir = "dados";
  EXPECT_TRUE(inet.ftp_setcurrentdirectory(dir)) << inet.getlasterrorstring();
  std::string cwd;
  EXPECT_TRUE(inet.ftp_getcurrentdirectory(cwd));
  EXPECT_EQ(cwd, "/dados");
  ASSERT_TRUE(inet.ftp_putfile("\\local\\bytes.bin", "bytes.bin")) << inet.getlasterrorstring();
  EXPECT_EQ(read_all(root / "dados" / "bytes.bin"), all) << "binary, byte for byte";
  ASSERT_TRUE(inet.ftp_getfile("/dados/bytes.bin", "\\local\\back.bin", false)) << inet.getlasterrorstring();
  EXPECT_EQ(read_all(tmp_.path() / "drive" / "local" / "back.bin"), all);
  // failifexists keeps the file there
  win::testing::write_bytes(tmp_.path() / "drive" / "local" / "keep.bin", "keep");
  EXPECT_FALSE(inet.ftp_getfile("bytes.bin", "\\local\\keep.bin", true));
  EXPECT_EQ(inet.getlasterrorcode(), 80u);
  EXPECT_EQ(read_all(tmp_.path() / "drive" / "local" / "keep.bin"), "keep");
  EXPECT_TRUE(inet.ftp_getfile("bytes.bin", "\\local\\keep.bin", false));
  EXPECT_EQ(read_all(tmp_.path() / "drive" / "local" / "keep.bin"), all);
  // a missing remote file leaves no local file, not even a partial one
  const auto before = std::distance(fs::directory_iterator(tmp_.path() / "drive" / "local"), {});
  EXPECT_FALSE(inet.ftp_getfile("missing.bin", "\\local\\missing.bin", false));
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp_.path() / "drive" / "local"), {}), before);
  // line breaks in paths are refused
  EXPECT_FALSE(inet.ftp_putfile("\\local\\bytes.bin", "x\r\nDELE bytes.bin"));
  EXPECT_FALSE(inet.ftp_createdirectory("a\nb"));
  EXPECT_TRUE(fs::exists(root / "dados" / "bytes.bin"));
  std::string bad = "/nao/existe";
  EXPECT_FALSE(inet.ftp_setcurrentdirectory(bad));
  EXPECT_TRUE(inet.ftp_getcurrentdirectory(cwd));
  EXPECT_EQ(cwd, "/dados");
  inet.ftp_closesession();
  EXPECT_FALSE(inet.ftp_getcurrentdirectory(cwd));
}

struct ProxyClient : u_nv_inet {
  using u_nv_inet::u_nv_inet;
  void use_proxy(const std::string& proxy, const std::string& bypass) { of_internetopen(proxy, bypass); }
  void direct() { of_internetopen(1u); }
};

TEST_F(Inet, NamedProxy) {
  ProxyClient inet(drive_, &session_);
  inet.use_proxy(http().host(), "");
  rt::Blob data;
  // the test server as a proxy gets the absolute URL, which it does not serve
  EXPECT_EQ(inet.geturl("servidor.invalid", "/echo", data), -404);
  // the loopback is never sent through the proxy
  auto other = testing::start_http(tmp_.path() / "uploads");
  ASSERT_EQ(inet.geturl(other->host(), "/echo", data), 1);
  EXPECT_NE(text(data).find("SELF " + std::to_string(other->port())), std::string::npos);
  // direct again: the same request goes to the server as its own path
  inet.direct();
  ASSERT_EQ(inet.geturl(http().host(), "/echo", data), 1);
  EXPECT_NE(text(data).find("PATH /echo"), std::string::npos);
}

TEST_F(Inet, ErrorTextsAndDialUp) {
  EXPECT_EQ(u_nv_inet::wininet_error_text(12002), "The request has timed out.");
  EXPECT_EQ(u_nv_inet::wininet_error_text(12035), std::nullopt);
  EXPECT_EQ(u_nv_inet::wininet_error_text(11999), std::nullopt);
  u_nv_inet inet = client();
  EXPECT_EQ(inet.of_internetautodialhangup(), -1);
  EXPECT_EQ(inet.getlasterrorcode(), 50u);
  const std::string c = inet.of_internetgetconnection();
  EXPECT_TRUE(c == "Lan" || c == "Not Connected");
  EXPECT_EQ(inet.of_internetautodial(), c == "Lan" ? 0 : -1);
}

}  // namespace
}  // namespace quorin
