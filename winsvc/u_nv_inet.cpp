// u_nv_inet over libcurl: see u_nv_inet.h. Each request is one curl_easy_perform on the
// object's HTTP handle, so libcurl keeps one connection per scheme, host and port and reuses it;
// FTP has a handle of its own. The WinINet stages map to libcurl's errors: name and connect
// failures are -10, a request refused before it is sent -20, failures while sending or before
// the answer's headers -30, failures while reading the body -50.
#include "winsvc/u_nv_inet.h"

#include <curl/curl.h>
#include <ifaddrs.h>
#include <unistd.h>
#include <iconv.h>
#include <net/if.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>

#include "platform/runtime/session.h"
#include "platform/win/codepage.h"
#include "platform/win/debug_output.h"
#include "platform/runtime/strings.h"
#include "winsvc/temp_files.h"
#include "winsvc/u_nv_capicom.h"

namespace quorin {

namespace fs = std::filesystem;
namespace rt = platform::rt;

namespace {

constexpr const char* kCrLf = "\r\n";
constexpr std::size_t kFileThreshold = 32 * 1024;
constexpr std::size_t kMemoryThreshold = 250 * 1024;
constexpr const char* kSoap11 = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr const char* kSoap12 = "http://www.w3.org/2003/05/soap-envelope";

struct ErrorText {
  std::uint32_t code;
  const char* text;
};

// The WinINet documentation's descriptions of its error codes.
constexpr ErrorText kWininetTexts[] = {
    {12001, "No more handles could be generated at this time."},
    {12002, "The request has timed out."},
    {12004, "An internal error has occurred."},
    {12005, "The URL is invalid."},
    {12006, "The URL scheme could not be recognized, or is not supported."},
    {12007, "The server name could not be resolved."},
    {12008, "The requested protocol could not be located."},
    {12009, "A request to InternetQueryOption or InternetSetOption specified an invalid option value."},
    {12010, "The length of an option supplied to InternetQueryOption or InternetSetOption is incorrect for the type of option specified."},
    {12011, "The request option cannot be set, only queried."},
    {12012, "The Win32 Internet function support is being shut down or unloaded."},
    {12013, "The request to connect and log on to an FTP server could not be completed because the supplied user name is incorrect."},
    {12014, "The request to connect and log on to an FTP server could not be completed because the supplied password is incorrect."},
    {12015, "The request to connect to and log on to an FTP server failed."},
    {12016, "The requested operation is invalid."},
    {12017, "The operation was canceled, usually because the handle on which the request was operating was closed before the operation completed."},
    {12018, "The type of handle supplied is incorrect for this operation."},
    {12019, "The requested operation cannot be carried out because the handle supplied is not in the correct state."},
    {12020, "The request cannot be made via a proxy."},
    {12021, "A required registry value could not be located."},
    {12022, "A required registry value was located but is an incorrect type or has an invalid value."},
    {12023, "Direct network access cannot be made at this time."},
    {12024, "An asynchronous request could not be made because a zero context value was supplied."},
    {12025, "An asynchronous request could not be made because a callback function has not been set."},
    {12026, "The required operation could not be completed because one or more requests are pending."},
    {12027, "The format of the request is invalid."},
    {12028, "The requested item could not be located."},
    {12029, "The attempt to connect to the server failed."},
    {12030, "The connection with the server has been terminated."},
    {12031, "The connection with the server has been reset."},
    {12032, "The Win32 Internet function needs to redo the request."},
    {12033, "The request to the proxy was invalid."},
    {12034, "A user interface or other blocking operation has been requested."},
    {12036, "The request failed because the handle already exists."},
    {12037, "SSL certificate date that was received from the server is bad. The certificate is expired."},
    {12038, "SSL certificate common name (host name field) is incorrect."},
    {12039, "The application is moving from a non-SSL to an SSL connection because of a redirect."},
    {12040, "The application is moving from an SSL to an non-SSL connection because of a redirect."},
    {12041, "The content is not entirely secure. Some of the content being viewed may have come from unsecured servers."},
    {12042, "The application is posting and attempting to change multiple lines of text on a server that is not secure."},
    {12043, "The application is posting data to a server that is not secure."},
    {12044, "The server is requesting client authentication."},
    {12045, "The function is unfamiliar with the Certificate Authority that generated the server's certificate."},
    {12046, "Client authorization is not set up on this computer."},
    {12047, "The application could not start an asynchronous thread."},
    {12048, "The function could not handle the redirection, because the scheme changed (for example, HTTP to FTP)."},
    {12049, "Another thread has a password dialog box in progress."},
    {12053, "The request requires a CD-ROM to be inserted in the CD-ROM drive to locate the resource requested."},
    {12110, "The requested operation cannot be made on the FTP session handle because an operation is already in progress."},
    {12111, "The FTP operation was not completed because the session was aborted."},
    {12130, "An error was detected while parsing data returned from the Gopher server."},
    {12131, "The request must be made for a file locator."},
    {12132, "An error was detected while receiving data from the Gopher server."},
    {12133, "The end of the data has been reached."},
    {12134, "The supplied locator is not valid."},
    {12135, "The type of the locator is not correct for this operation."},
    {12136, "The requested operation can be made only against a Gopher+ server, or with a locator that specifies a Gopher+ operation."},
    {12137, "The requested attribute could not be located."},
    {12138, "The locator type is unknown."},
    {12150, "The requested header could not be located."},
    {12151, "The server did not return any headers."},
    {12152, "The server response could not be parsed."},
    {12153, "The supplied header is invalid."},
    {12154, "The request made to HttpQueryInfo is invalid."},
    {12155, "The header could not be added because it already exists."},
    {12156, "The redirection failed because either the scheme changed (for example, HTTP to FTP) or all attempts made to redirect failed (default is five attempts)."},
    {12157, "The application experienced an internal error loading the SSL libraries."},
    {12158, "The function was unable to cache the file."},
    {12159, "The required protocol stack is not loaded and the application cannot start WinSock."},
    {12163, "The Internet connection has been lost."},
    {12164, "The Web site or server indicated is unreachable."},
    {12165, "The designated proxy server cannot be reached."},
    {12166, "There was an error in the automatic proxy configuration script."},
    {12167, "The automatic proxy configuration script could not be downloaded."},
    {12168, "The HTTP request was not redirected."},
    {12169, "SSL certificate is invalid."},
    {12170, "SSL certificate was revoked."},
    {12171, "The function failed due to a security check."},
};


bool has_control(const std::string& s) {
  return std::any_of(s.begin(), s.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

bool has_crlf(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

// libcurl is initialised once for the process before the first handle (curl_global_init is not
// safe to race, and the C++ static initialisation of a local is).
void curl_global() {
  static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
  (void)done;
}

// host "name" or "name:port": the port a number from 1 to 65535; the name without characters
// that would change the URL's meaning.
bool split_server(const std::string& server, std::string& host, std::string& port) {
  const auto colon = server.find(':');
  host = server.substr(0, colon);
  port = colon == std::string::npos ? "" : server.substr(colon + 1);
  if (host.empty() || has_control(host)) return false;
  if (host.find_first_of("/\\@?#[] %") != std::string::npos) return false;
  if (colon != std::string::npos) {
    if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), ::isdigit)) return false;
    const long p = std::stol(port);
    if (p < 1 || p > 65535) return false;
  }
  return true;
}

std::string random_letters(std::size_t n) {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device rd;
  std::uniform_int_distribution<int> pick(0, sizeof(kChars) - 2);
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += kChars[pick(rd)];
  return out;
}

// Text in the encoding `to` from the encoding `from` (iconv names); false when a character has
// no form there or an encoding is unknown.
bool convert(const std::string& in, const std::string& from, const std::string& to, std::string& out) {
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out.clear();
  std::string src = in;
  char* inp = src.data();
  std::size_t inleft = src.size();
  std::array<char, 4096> buf{};
  bool ok = true;
  while (inleft > 0) {
    char* outp = buf.data();
    std::size_t outleft = buf.size();
    const std::size_t r = iconv(cd, &inp, &inleft, &outp, &outleft);
    out.append(buf.data(), buf.size() - outleft);
    if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
      ok = false;
      break;
    }
  }
  if (ok) {
    char* outp = buf.data();
    std::size_t outleft = buf.size();
    iconv(cd, nullptr, nullptr, &outp, &outleft);
    out.append(buf.data(), buf.size() - outleft);
  }
  iconv_close(cd);
  return ok;
}

// The encoding an XML text's declaration names; empty without one.
std::string declared_encoding(const std::string& xml) {
  static const std::regex decl(R"(^(?:\xEF\xBB\xBF)?\s*<\?xml[^>]*?\bencoding\s*=\s*["']([A-Za-z0-9._:-]+)["'])");
  std::smatch m;
  const std::string head = xml.substr(0, 512);
  if (std::regex_search(head, m, decl)) return m[1].str();
  return "";
}

bool valid_utf8(const std::string& s) {
  std::string out;
  return convert(s, "UTF-8", "UTF-8", out);
}

}  // namespace

std::optional<std::string> u_nv_inet::wininet_error_text(std::uint32_t code) {
  for (const auto& e : kWininetTexts) {
    if (e.code == code) return std::string(e.text);
  }
  return std::nullopt;
}

// ---- state ------------------------------------------------------------------------------------

struct u_nv_inet::curl_state {
  CURL* http = nullptr;
  CURL* ftp = nullptr;
  bool ftp_open = false;
  bool cookies_on = false;
  // 0 preconfigured (the environment's proxy settings), 1 direct, 3 the named proxy
  std::uint32_t access_type = 0;
  std::string proxy, proxy_bypass;
  // the running request
  u_nv_inet* owner = nullptr;
  std::string verb, path;
  std::string status_line;
  std::uint32_t status = 0;
  std::uint64_t content_length = 0;
  bool headers_done = false;
  bool sent_raised = false;
  rt::Blob pending;
  rt::Blob flushed;
  std::size_t threshold = kMemoryThreshold;
  std::ofstream file;
  bool file_failed = false;
  fs::path root_folder;
  std::string last_ftp_response;

  ~curl_state() {
    if (http) curl_easy_cleanup(http);
    if (ftp) curl_easy_cleanup(ftp);
  }
};

// ---- construction -----------------------------------------------------------------------------

u_nv_inet::u_nv_inet(platform::win::DriveMap drive, rt::Session* session, std::string user_agent)
    : drive_(std::move(drive)), session_(session), user_agent_(std::move(user_agent)),
      curl_(std::make_unique<curl_state>()) {
  curl_->owner = this;
  curl_->root_folder = drive_.map_path("\\quorin\\certs\\root\\");
  ue_init();
}

u_nv_inet::~u_nv_inet() {
  curl_.reset();  // closes the connections, then the session
}

void u_nv_inet::ue_init() {
  of_internetopen();
  il_osm_serie.reset();
  il_osm_num.reset();
  il_pac_reg.reset();
}

std::uint32_t u_nv_inet::of_internetopen() { return of_internetopen(0u); }

std::uint32_t u_nv_inet::of_internetopen(const std::string& as_proxyname, const std::string& as_proxybypass) {
  curl_->proxy = has_control(as_proxyname) ? "" : as_proxyname;
  // WinINet separates the bypass list by ";" or blanks, libcurl by commas
  curl_->proxy_bypass.clear();
  if (!has_control(as_proxybypass)) {
    for (char c : as_proxybypass) curl_->proxy_bypass += (c == ';' || c == ' ') ? ',' : c;
  }
  return of_internetopen(3u);
}

std::uint32_t u_nv_inet::of_internetopen(std::uint32_t ai_accesstype) {
  curl_->access_type = ai_accesstype;
  curl_global();
  if (!curl_->http) {
    curl_->http = curl_easy_init();
  }
  iul_errorcode = curl_->http ? 0 : error_internet_out_of_handles;
  iul_session = curl_->http ? 1 : 0;
  return iul_session;
}

std::uint32_t u_nv_inet::of_getsessionhandle() {
  if (iul_session == 0) of_internetopen();
  return iul_session;
}

std::string u_nv_inet::system_text(std::uint32_t code) const {
  if (code >= 12000 && code <= internet_error_last) {
    if (code == error_internet_extended_error) {
      return curl_->last_ftp_response.empty()
                 ? "The server has returned an extended error."
                 : "The server has returned an extended error: " + curl_->last_ftp_response;
    }
    return wininet_error_text(code).value_or("");
  }
  return formatmessagestring(static_cast<std::int32_t>(code));
}

std::optional<std::string> u_nv_inet::of_internetgeterrortext() {
  if (iul_errorcode == error_internet_extended_error) return system_text(iul_errorcode);
  return wininet_error_text(iul_errorcode);
}

// ---- events -----------------------------------------------------------------------------------

void u_nv_inet::onconnecting(const std::string& host) {
  if (iuo_httpcallback) iuo_httpcallback->onconnecting(host);
}
void u_nv_inet::onconnected(const std::string& host) {
  if (iuo_httpcallback) iuo_httpcallback->onconnected(host);
}
void u_nv_inet::onrequestsending(const std::string& verb, const std::string& url) {
  if (iuo_httpcallback) iuo_httpcallback->onrequestsending(verb, url);
}
void u_nv_inet::onrequestsent(const std::string& verb, const std::string& url, const str_http_header_info& h) {
  if (iuo_httpcallback) iuo_httpcallback->onrequestsent(verb, url, h);
}
void u_nv_inet::onreceivingdata(const rt::Blob& buffer, std::int32_t size) {
  if (iuo_httpcallback) iuo_httpcallback->onreceivingdata(buffer, size);
}
void u_nv_inet::onreceivecomplete() {
  if (iuo_httpcallback) iuo_httpcallback->onreceivecomplete();
}
void u_nv_inet::onerror(std::int32_t code, const std::string& errormessage) {
  is_lasterror = errormessage;
  if (iuo_httpcallback) iuo_httpcallback->onerror(code, errormessage);
}
void u_nv_inet::ondisconnecting() {
  if (iuo_httpcallback) iuo_httpcallback->ondisconnecting();
}
void u_nv_inet::ondisconnected() {
  if (iuo_httpcallback) iuo_httpcallback->ondisconnected();
}

// ---- one request ------------------------------------------------------------------------------

int u_nv_inet::of_connect(const std::string& as_servername, std::string& as_error) {
  std::string host, port;
  if (of_getsessionhandle() == 0) {
    as_error = system_text(iul_errorcode);
    return -1;
  }
  if (!split_server(as_servername, host, port)) {
    iul_errorcode = error_internet_invalid_url;
    as_error = system_text(iul_errorcode);
    return -1;
  }
  return 1;
}

// The static callbacks reach the state through this friend-free bridge: the state pointer.
struct inet_callbacks {
  template <class State>
  static std::size_t header(char* data, std::size_t size, std::size_t n, void* user) {
    auto* st = static_cast<State*>(user);
    std::string line(data, size * n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.rfind("HTTP/", 0) == 0) {
      st->status_line = line;
      st->status = 0;
      st->content_length = 0;
      st->headers_done = false;
      const auto sp = line.find(' ');
      if (sp != std::string::npos) st->status = static_cast<std::uint32_t>(std::strtoul(line.c_str() + sp + 1, nullptr, 10));
    } else if (line.empty()) {
      st->headers_done = true;
    } else {
      const auto colon = line.find(':');
      if (colon != std::string::npos && rt::ascii_lower(line.substr(0, colon)) == "content-length") {
        st->content_length = std::strtoull(line.c_str() + colon + 1, nullptr, 10);
      }
    }
    return size * n;
  }
};

namespace {

std::string status_text_of(const std::string& status_line) {
  // "HTTP/1.1 404 Not Found": the text after the code
  const auto a = status_line.find(' ');
  if (a == std::string::npos) return "";
  const auto b = status_line.find(' ', a + 1);
  return b == std::string::npos ? "" : status_line.substr(b + 1);
}

CURLcode add_roots(CURL*, void* sslctx, void* user) {
  const auto* folder = static_cast<const fs::path*>(user);
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslctx));
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(*folder, ec)) {
    const std::string ext = rt::ascii_lower(e.path().extension().string());
    if (ext != ".pem" && ext != ".crt" && ext != ".cer") continue;
    BIO* bio = BIO_new_file(e.path().c_str(), "r");
    if (!bio) continue;
    while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
      X509_STORE_add_cert(store, cert);  // a duplicate is refused harmlessly
      X509_free(cert);
    }
    ERR_clear_error();
    BIO_free(bio);
  }
  return CURLE_OK;
}

}  // namespace

int u_nv_inet::sendurl(const std::string& as_hostaddress, const std::string& as_path, const std::string& as_verb,
                       rt::Blob& ab_data, u_nv_http_callback* httpcallback) {
  return send_request(ib_isssl ? "https" : "http", as_hostaddress, as_path, as_verb, ab_data, httpcallback, nullptr);
}

int u_nv_inet::sendurl(const std::string& as_hostaddress, const std::string& as_path, const std::string& as_verb,
                       rt::Blob& ab_data, u_nv_http_callback* httpcallback, const std::string& as_authentication) {
  return send_request(ib_isssl ? "https" : "http", as_hostaddress, as_path, as_verb, ab_data, httpcallback,
                      &as_authentication);
}

int u_nv_inet::send_request(const std::string& scheme, const std::string& host, const std::string& as_path,
                            const std::string& verb, rt::Blob& ab_data, u_nv_http_callback* httpcallback,
                            const std::string* authentication) {
  iuo_httpcallback = httpcallback;
  is_lasterror.clear();
  iul_errorcode = 0;
  const std::string path = as_path.empty() ? "/" : as_path;
  onconnecting(host);
  std::string error;
  if (of_connect(host, error) < 0) {
    onerror(-10, "Could not connect to server " + host + "." + kCrLf + error);
    return -10;
  }
  onconnected(host);
  onrequestsending(verb, path);

  auto fail20 = [&](std::uint32_t code, const std::string& extra = "") {
    iul_errorcode = code;
    onerror(-20, "Could not initialize HTTP object " + path + " on server " + host + "." + kCrLf +
                     system_text(code) + extra);
    return -20;
  };
  if (has_control(path) || path.find(' ') != std::string::npos || path[0] != '/') {
    return fail20(error_internet_invalid_url);
  }

  // The client certificate: the one whose serial was asked for, or no request at all.
  std::optional<capicom_cert_context> cert;
  if (scheme == "https" && !client_certificate_serial_number.empty()) {
    u_nv_capicom capicom(drive_, capicom_settings{is_cert_password, "", ""});
    capicom.store_open("my");
    const std::int32_t ctx = capicom.get_cert_context_pointer(capicom.find_by_serial_number(client_certificate_serial_number));
    if (ctx == 0) {
      return fail20(error_internet_client_auth_cert_needed,
                    std::string(kCrLf) + "Certificado não encontrado: " + client_certificate_serial_number);
    }
    cert = *capicom.context(ctx);
    capicom.free_cert_context_pointer(ctx);
  }

  // Request headers.
  std::vector<std::string> lines{"Accept: */*"};
  bool custom_type = false;
  if (!is_customheader.empty() && !authentication) {
    std::string rest = is_customheader;
    while (rest.size() >= 2 && rest.compare(rest.size() - 2, 2, kCrLf) == 0) rest.resize(rest.size() - 2);
    std::size_t start = 0;
    while (start <= rest.size()) {
      const auto end = rest.find(kCrLf, start);
      const std::string line = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
      const auto colon = line.find(':');
      if (has_control(line) || colon == 0 || colon == std::string::npos ||
          line.substr(0, colon).find_first_of(" \t") != std::string::npos) {
        return fail20(error_http_invalid_header);
      }
      if (rt::ascii_lower(line.substr(0, colon)) == "content-type") custom_type = true;
      lines.push_back(line);
      if (end == std::string::npos) break;
      start = end + 2;
    }
  }
  if (!custom_type) {
    if (ib_issoap) {
      lines.push_back(ib_istext ? "Content-Type: text/xml" : "Content-Type: application/soap+xml");
      if (authentication && !authentication->empty()) {
        if (has_control(*authentication)) return fail20(error_http_invalid_header);
        lines.push_back("Authorization: Basic " + *authentication);
      }
    } else if (ib_uploadfile) {
      lines.push_back("Content-Type: multipart/form-data; boundary=" + is_boundary);
    } else if (verb == "POST") {
      lines.push_back("Content-Type: application/x-www-form-urlencoded");
    }
  }
  const bool typed = std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return rt::ascii_lower(l.substr(0, l.find(':'))) == "content-type";
  });
  if (!typed && verb != "GET") lines.push_back("Content-Type:");  // libcurl's own form type is not sent
  lines.push_back("Expect:");  // no 100-continue round trip

  curl_slist* header_list = nullptr;
  for (const auto& l : lines) header_list = curl_slist_append(header_list, l.c_str());
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers_owner(header_list, curl_slist_free_all);

  CURL* h = curl_->http;
  // Every option a request sets is set on every request (curl_easy_reset would drop the cookie
  // engine's settings).
  const std::string url = scheme + "://" + host + path;
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  if (!curl_->cookies_on) {
    // The cookie engine, once for the handle.
    curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");
    curl_->cookies_on = true;
  }
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 60L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<std::int32_t>(il_rec_timeout, 0)));
  curl_easy_setopt(h, CURLOPT_USERAGENT, user_agent_.c_str());
  if (curl_->access_type == 1 || (curl_->access_type == 3 && curl_->proxy.empty())) {
    curl_easy_setopt(h, CURLOPT_PROXY, "");
  } else if (curl_->access_type == 3) {
    curl_easy_setopt(h, CURLOPT_PROXY, curl_->proxy.c_str());
  } else {
    curl_easy_setopt(h, CURLOPT_PROXY, nullptr);  // the environment's
  }
  // the loopback never goes through a proxy (WinINet's "<local>")
  const std::string no_proxy = "localhost,127.0.0.1,::1" + (curl_->proxy_bypass.empty() ? "" : "," + curl_->proxy_bypass);
  curl_easy_setopt(h, CURLOPT_NOPROXY, no_proxy.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, add_roots);
  curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, &curl_->root_folder);
  if (cert) {
    curl_blob cb{cert->certificate_pem.data(), cert->certificate_pem.size(), CURL_BLOB_COPY};
    curl_blob kb{cert->private_key_pem.data(), cert->private_key_pem.size(), CURL_BLOB_COPY};
    curl_easy_setopt(h, CURLOPT_SSLCERT_BLOB, &cb);
    curl_easy_setopt(h, CURLOPT_SSLKEY_BLOB, &kb);
  } else {
    curl_easy_setopt(h, CURLOPT_SSLCERT_BLOB, nullptr);
    curl_easy_setopt(h, CURLOPT_SSLKEY_BLOB, nullptr);
  }
  curl_easy_setopt(h, CURLOPT_SSLCERTTYPE, "PEM");
  curl_easy_setopt(h, CURLOPT_SSLKEYTYPE, "PEM");
  const rt::Blob body = ab_data;
  if (verb == "GET") {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, nullptr);
  } else {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.empty() ? "" : reinterpret_cast<const char*>(body.data()));
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, verb == "POST" ? nullptr : verb.c_str());
  }

  curl_state& st = *curl_;
  st.verb = verb;
  st.path = path;
  st.status_line.clear();
  st.status = 0;
  st.content_length = 0;
  st.headers_done = false;
  st.sent_raised = false;
  st.pending.clear();
  st.flushed.clear();
  st.file_failed = false;
  st.threshold = ib_savetofile ? kFileThreshold : kMemoryThreshold;
  using write_fn = std::size_t (*)(char*, std::size_t, std::size_t, void*);
  write_fn on_body = [](char* data, std::size_t size, std::size_t n, void* user) -> std::size_t {
    auto* s = static_cast<curl_state*>(user);
    return s->owner->receive(data, size * n) ? size * n : 0;
  };
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &inet_callbacks::header<curl_state>);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &st);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &st);

  const CURLcode rc = curl_easy_perform(h);
  iul_service = 1;  // the handle now keeps connections
  if (rc != CURLE_OK) {
    std::uint32_t code = error_internet_internal_error;
    int stage = st.headers_done ? -50 : -30;
    switch (rc) {
      case CURLE_COULDNT_RESOLVE_HOST: code = error_internet_name_not_resolved; stage = -10; break;
      case CURLE_COULDNT_CONNECT: code = error_internet_cannot_connect; stage = -10; break;
      case CURLE_OPERATION_TIMEDOUT: code = error_internet_timeout; break;
      case CURLE_UNSUPPORTED_PROTOCOL: code = error_internet_redirect_scheme_change; stage = -30; break;
      case CURLE_TOO_MANY_REDIRECTS: code = error_http_redirect_failed; stage = -30; break;
      case CURLE_GOT_NOTHING:
      case CURLE_WEIRD_SERVER_REPLY: code = error_http_invalid_server_response; break;
      case CURLE_SEND_ERROR: code = error_internet_connection_reset; break;
      case CURLE_RECV_ERROR:
      case CURLE_PARTIAL_FILE: code = error_internet_connection_aborted; break;
      case CURLE_PEER_FAILED_VERIFICATION: {
        long verify = 0;
        curl_easy_getinfo(h, CURLINFO_SSL_VERIFYRESULT, &verify);
        code = verify == X509_V_ERR_CERT_HAS_EXPIRED || verify == X509_V_ERR_CERT_NOT_YET_VALID
                   ? error_internet_sec_cert_date_invalid
               : verify == X509_V_ERR_HOSTNAME_MISMATCH || verify == 0 ? error_internet_sec_cert_cn_invalid
                                                                       : error_internet_invalid_ca;
        break;
      }
      case CURLE_SSL_CERTPROBLEM: code = error_internet_client_auth_cert_needed; stage = -20; break;
      case CURLE_SSL_CONNECT_ERROR:
      case CURLE_SSL_ENGINE_NOTFOUND:
      case CURLE_SSL_CIPHER:
      case CURLE_SSL_CACERT_BADFILE: code = error_internet_security_channel_error; break;
      default: break;
    }
    if (rc == CURLE_WRITE_ERROR && st.file_failed) stage = -50;
    iul_errorcode = code;
    if (stage == -10) {
      onerror(-10, "Could not connect to server " + host + "." + kCrLf + system_text(code));
    } else if (stage == -20) {
      onerror(-20, "Could not initialize HTTP object " + path + " on server " + host + "." + kCrLf + system_text(code));
    } else if (stage == -30) {
      onerror(-30, "Could not send HTTP request to server " + host + ". (" + std::to_string(code) + ")" + kCrLf +
                       system_text(code));
    } else {
      ab_data = std::move(st.flushed);
      onerror(-50, "Could not retrieve returned data from server " + host + "." + kCrLf + system_text(code));
    }
    return stage;
  }
  raise_sent();
  onreceivingdata(rt::Blob{}, 0);
  // the rest of the pending chunk
  if (!st.pending.empty()) {
    if (ib_savetofile) {
      st.file.write(reinterpret_cast<const char*>(st.pending.data()), static_cast<std::streamsize>(st.pending.size()));
    } else {
      st.flushed.insert(st.flushed.end(), st.pending.begin(), st.pending.end());
    }
    st.pending.clear();
  }
  if (ib_savetofile && !st.file) {
    iul_errorcode = error_internet_internal_error;
    onerror(-50, "Could not retrieve returned data from server " + host + "." + kCrLf + system_text(iul_errorcode));
    return -50;
  }
  ab_data = std::move(st.flushed);
  st.flushed.clear();
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  iul_statuscode = static_cast<std::uint32_t>(status);
  if (status >= 400) {
    iul_errorcode = iul_statuscode;
    onerror(-static_cast<int>(status), status_text_of(st.status_line) + " (" + std::to_string(status) + ")");
    return -static_cast<int>(status);
  }
  onreceivecomplete();
  return 1;
}

std::string u_nv_inet::queryheaderinfo(std::uint32_t /*aul_httprequest*/, std::uint32_t aul_queryflag) const {
  const curl_state& st = *curl_;
  switch (aul_queryflag) {
    case 5: return std::to_string(st.content_length);
    case 19: return std::to_string(st.status);
    case 20: return status_text_of(st.status_line);
    default: return std::string(255, ' ');
  }
}

void u_nv_inet::raise_sent() {
  curl_state& st = *curl_;
  if (st.sent_raised) return;
  st.sent_raised = true;
  str_http_header_info info;
  info.content_length = static_cast<std::uint32_t>(std::strtoul(queryheaderinfo(0, 5).c_str(), nullptr, 10));
  info.status_code = static_cast<std::uint32_t>(std::strtoul(queryheaderinfo(0, 19).c_str(), nullptr, 10));
  info.status_text = queryheaderinfo(0, 20);
  onrequestsent(st.verb, st.path, info);
}

bool u_nv_inet::receive(const char* data, std::size_t n) {
  curl_state& st = *curl_;
  raise_sent();
  rt::Blob buffer(reinterpret_cast<const std::uint8_t*>(data), reinterpret_cast<const std::uint8_t*>(data) + n);
  onreceivingdata(buffer, static_cast<std::int32_t>(n));
  st.pending.insert(st.pending.end(), buffer.begin(), buffer.end());
  if (st.pending.size() > st.threshold) {
    if (ib_savetofile) {
      st.file.write(reinterpret_cast<const char*>(st.pending.data()), static_cast<std::streamsize>(st.pending.size()));
      if (!st.file) {
        st.file_failed = true;
        return false;
      }
    } else {
      st.flushed.insert(st.flushed.end(), st.pending.begin(), st.pending.end());
    }
    st.pending.clear();
  }
  return true;
}

// ---- verbs ------------------------------------------------------------------------------------

int u_nv_inet::geturl(const std::string& as_hostaddress, const std::string& as_path, rt::Blob& ab_data,
                      u_nv_http_callback* httpcallback) {
  ab_data.clear();
  return sendurl(as_hostaddress, as_path, "GET", ab_data, httpcallback);
}
int u_nv_inet::geturl(const std::string& as_hostaddress, const std::string& as_path, rt::Blob& ab_data) {
  return geturl(as_hostaddress, as_path, ab_data, nullptr);
}
int u_nv_inet::geturl(const std::string& as_url, rt::Blob& ab_data) {
  ab_data.clear();
  return url_request(as_url, "GET", ab_data, nullptr);
}
int u_nv_inet::posturl(const std::string& as_hostaddress, const std::string& as_path, rt::Blob& ab_data,
                       u_nv_http_callback* httpcallback) {
  return sendurl(as_hostaddress, as_path, "POST", ab_data, httpcallback);
}
int u_nv_inet::posturl(const std::string& as_hostaddress, const std::string& as_path, rt::Blob& ab_data) {
  return posturl(as_hostaddress, as_path, ab_data, nullptr);
}
int u_nv_inet::posturl(const std::string& as_url, rt::Blob& ab_data) {
  return url_request(as_url, "POST", ab_data, nullptr);
}
int u_nv_inet::puturl(const std::string& as_hostaddress, const std::string& as_path, rt::Blob& ab_data,
                      u_nv_http_callback* httpcallback) {
  return sendurl(as_hostaddress, as_path, "PUT", ab_data, httpcallback);
}
int u_nv_inet::puturl(const std::string& as_hostaddress, const std::string& as_path, rt::Blob& ab_data) {
  return puturl(as_hostaddress, as_path, ab_data, nullptr);
}
int u_nv_inet::deleteurl(const std::string& as_hostaddress, const std::string& as_path, rt::Blob& ab_data,
                         u_nv_http_callback* httpcallback) {
  return sendurl(as_hostaddress, as_path, "DELETE", ab_data, httpcallback);
}
int u_nv_inet::deleteurl(const std::string& as_hostaddress, const std::string& as_path, rt::Blob& ab_data) {
  return deleteurl(as_hostaddress, as_path, ab_data, nullptr);
}

bool u_nv_inet::split_for_request(const std::string& as_url, std::string& scheme, std::string& host,
                                  std::string& path) {
  std::string rest = as_url;
  const std::string low = rt::ascii_lower(as_url);
  if (low.rfind("https://", 0) == 0) {
    scheme = "https";
    rest = as_url.substr(8);
  } else if (low.rfind("http://", 0) == 0) {
    scheme = "http";
    rest = as_url.substr(7);
  } else if (low.find("://") != std::string::npos) {
    return false;
  }
  const auto slash = rest.find('/');
  host = rest.substr(0, slash);
  path = slash == std::string::npos ? "/" : rest.substr(slash);
  return true;
}

int u_nv_inet::url_request(const std::string& as_url, const std::string& verb, rt::Blob& ab_data,
                           u_nv_http_callback* httpcallback) {
  std::string scheme = ib_isssl ? "https" : "http", host, path;
  if (!split_for_request(as_url, scheme, host, path)) {
    iuo_httpcallback = httpcallback;
    iul_errorcode = error_internet_unrecognized_scheme;
    onerror(-20, "Could not initialize HTTP object " + as_url + "." + kCrLf + system_text(iul_errorcode));
    return -20;
  }
  return send_request(scheme, host, path, verb, ab_data, httpcallback, nullptr);
}

std::int32_t u_nv_inet::spliturl(const std::string& as_url, std::string& as_host, std::string& as_path) {
  std::string scheme;
  std::string rest = as_url;
  const std::string low = rt::ascii_lower(as_url);
  if (low.rfind("https://", 0) == 0) {
    rest = as_url.substr(8);
    ib_isssl = true;
  } else if (low.rfind("http://", 0) == 0) {
    rest = as_url.substr(7);
  }
  const auto slash = rest.find('/');
  as_host = rest.substr(0, slash);
  as_path = slash == std::string::npos ? "/" : rest.substr(slash);
  return 1;
}

std::string u_nv_inet::urlencode(const std::string& as_data) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : as_data) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// ---- download and upload ----------------------------------------------------------------------

int u_nv_inet::download(const std::string& as_hostaddress, const std::string& as_path, const std::string& as_saveas,
                        u_nv_http_callback* httpcallback) {
  return download_to(ib_isssl ? "https" : "http", as_hostaddress, as_path, as_saveas, httpcallback);
}
int u_nv_inet::download(const std::string& as_hostaddress, const std::string& as_path, const std::string& as_saveas) {
  return download(as_hostaddress, as_path, as_saveas, nullptr);
}
int u_nv_inet::download(const std::string& as_url, const std::string& as_saveas) {
  std::string scheme = ib_isssl ? "https" : "http", host, path;
  if (!split_for_request(as_url, scheme, host, path)) {
    iuo_httpcallback = nullptr;
    iul_errorcode = error_internet_unrecognized_scheme;
    onerror(-20, "Could not initialize HTTP object " + as_url + "." + kCrLf + system_text(iul_errorcode));
    return -20;
  }
  return download_to(scheme, host, path, as_saveas, nullptr);
}

int u_nv_inet::download_to(const std::string& scheme, const std::string& host, const std::string& path,
                           const std::string& as_saveas, u_nv_http_callback* httpcallback) {
  iuo_httpcallback = httpcallback;
  std::optional<std::string> temp;
  std::string why;
  try {
    if (session_) temp = f_get_temp_file(*session_, std::string("tmp"), drive_);
    else why = "sem sessão";
  } catch (const std::exception& e) {
    why = e.what();
  }
  const std::string temp_name = temp.value_or("\\QUORIN\\TEMP\\");
  const fs::path temp_host = drive_.map_path(temp_name);
  if (temp) {
    curl_->file.open(temp_host, std::ios::binary | std::ios::trunc);
    if (!curl_->file) why = formatmessagestring(error_of_errno(errno));
  }
  if (!temp || !curl_->file) {
    curl_->file = std::ofstream();
    onerror(-1, "Erro abrindo arquivo " + temp_name + "." + kCrLf + why);
    return -1;
  }
  ib_savetofile = true;
  rt::Blob data;
  const int rc = send_request(scheme, host, path, "GET", data, httpcallback, nullptr);
  ib_savetofile = false;
  curl_->file.close();
  curl_->file = std::ofstream();
  std::error_code ec;
  if (rc < 0) {
    fs::remove(temp_host, ec);
    return rc;
  }
  const fs::path target = drive_.map_path(as_saveas);
  fs::rename(temp_host, target, ec);
  if (ec) {
    onerror(-1, "Não foi possível escrever no arquivo " + as_saveas + "." + kCrLf + "Arquivo salvo em " + temp_name +
                    "." + kCrLf + formatmessagestring(error_of_errno(ec.value())));
    return -1;
  }
  return rc;
}

int u_nv_inet::upload(const std::string& as_hostaddress, const std::string& as_path,
                      const std::vector<std::string>& as_file_path, u_nv_http_callback* httpcallback,
                      rt::Blob& ab_data) {
  iuo_httpcallback = httpcallback;
  std::vector<std::string> contents;
  std::size_t total = 0;
  for (const auto& file : as_file_path) {
    std::ifstream in(drive_.map_path(file), std::ios::binary);
    std::string bytes;
    if (in) bytes.assign(std::istreambuf_iterator<char>(in), {});
    if (!in || in.bad() || fs::is_directory(drive_.map_path(file))) {
      const int err = errno ? errno : EIO;
      onerror(-1, "Erro abrindo arquivo " + file + "." + kCrLf + formatmessagestring(error_of_errno(err)));
      return -1;
    }
    total += bytes.size();
    contents.push_back(std::move(bytes));
  }
  // A boundary of random letters that no file holds (RFC 2046 section 5.1.1).
  for (;;) {
    is_boundary = "----------" + random_letters(30);
    const bool clash = std::any_of(contents.begin(), contents.end(), [&](const std::string& c) {
      return c.find(is_boundary) != std::string::npos;
    });
    if (!clash) break;
  }
  std::string body;
  body.reserve(total + 400 * (contents.size() + 1));
  for (std::size_t i = 0; i < contents.size(); ++i) {
    std::string name = fs::path(drive_.map_path(as_file_path[i])).filename().string();
    std::string escaped;
    for (char c : name) {
      if (c == '"') escaped += "%22";
      else if (c == '\r') escaped += "%0D";
      else if (c == '\n') escaped += "%0A";
      else escaped += c;
    }
    if (i > 0) body += kCrLf;  // every delimiter but the first follows a line break
    body += "--" + is_boundary + kCrLf;
    body += "Content-Disposition: form-data; name=\"Filedata" + std::to_string(i + 1) + "\"; filename=\"" +
            platform::win::utf8_to_cp1252(escaped) + "\"" + kCrLf;
    body += std::string("Content-Type: application/octet-stream") + kCrLf + kCrLf;
    body += contents[i];
  }
  if (!contents.empty()) body += kCrLf;
  body += "--" + is_boundary + "--" + kCrLf;
  ab_data.assign(body.begin(), body.end());
  ib_uploadfile = true;
  const int rc = posturl(as_hostaddress, as_path, ab_data, httpcallback);
  ib_uploadfile = false;
  return rc;
}

int u_nv_inet::upload(const std::string& as_hostaddress, const std::string& as_path,
                      const std::vector<std::string>& as_file_path, rt::Blob& ab_data) {
  return upload(as_hostaddress, as_path, as_file_path, nullptr, ab_data);
}

// ---- cookies ----------------------------------------------------------------------------------

std::string u_nv_inet::cookie_text(const std::string& as_name, const std::string& as_value,
                                   std::optional<rt::Date> adt_expiration) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::string data = as_name + " = " + as_value;
  if (adt_expiration) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "; expires = %s,%02d-%s-%04d 00:00:00 GMT",
                  kDays[(adt_expiration->day_of_week() + 6) % 7], adt_expiration->day,
                  kMonths[(adt_expiration->month - 1) % 12], adt_expiration->year);
    data += buf;
  }
  return data;
}

bool u_nv_inet::cookie_set(const std::string& as_url, const std::string& as_name, const std::string& as_value,
                           std::optional<rt::Date> adt_expiration) {
  std::string scheme = "http", server, path, host, port;
  if (!split_for_request(as_url, scheme, server, path) || !split_server(server, host, port)) return false;
  if (as_name.empty() || has_control(as_name) || as_name.find_first_of(";,= \t") != std::string::npos) return false;
  if (has_control(as_value) || as_value.find(';') != std::string::npos) return false;
  if (adt_expiration && !adt_expiration->valid()) return false;
  if (of_getsessionhandle() == 0) return false;
  long long expires = 0;  // a session cookie
  if (adt_expiration) {
    const long long days = adt_expiration->day_number() - rt::Date{1970, 1, 1}.day_number();
    expires = std::max(1LL, days * 86400LL);  // a date before 1970 has expired
  }
  // Netscape cookie-file line: domain, subdomains, path, secure, expiry, name, value.
  const std::string line = host + "\tFALSE\t/\tFALSE\t" + std::to_string(expires) + "\t" + as_name + "\t" + as_value;
  return curl_easy_setopt(curl_->http, CURLOPT_COOKIELIST, line.c_str()) == CURLE_OK;
}

bool u_nv_inet::cookie_set(const std::string& as_url, const std::string& as_name, const std::string& as_value) {
  return cookie_set(as_url, as_name, as_value, std::nullopt);
}

bool u_nv_inet::cookie_delete(const std::string& as_url, const std::string& as_name) {
  return cookie_set(as_url, as_name, "", rt::Date{1950, 1, 1});
}

// ---- helpers ----------------------------------------------------------------------------------

std::optional<bool> u_nv_inet::of_getbit(std::optional<std::int32_t> al_decimal, std::optional<std::uint32_t> ai_bit) {
  if (!al_decimal || !ai_bit) return std::nullopt;
  if (*ai_bit < 1 || *ai_bit > 32) return false;
  return ((static_cast<std::uint32_t>(*al_decimal) >> (*ai_bit - 1)) & 1u) != 0;
}

std::optional<std::string> u_nv_inet::of_gettoken(std::optional<std::string>& as_source,
                                                  const std::optional<std::string>& as_separator) {
  if (!as_source || !as_separator) return std::nullopt;
  const auto pos = as_separator->empty() ? std::string::npos : as_source->find(*as_separator);
  if (pos == std::string::npos) {
    std::string all = *as_source;
    as_source = std::string();
    return all;
  }
  std::string token = as_source->substr(0, pos);
  as_source = as_source->substr(pos + as_separator->size());
  return token;
}

namespace {
bool network_up() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool up = false;
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    if ((i->ifa_flags & IFF_UP) && (i->ifa_flags & IFF_RUNNING) && !(i->ifa_flags & IFF_LOOPBACK)) up = true;
  }
  freeifaddrs(list);
  return up;
}
}  // namespace

std::string u_nv_inet::of_internetgetconnection() { return network_up() ? "Lan" : "Not Connected"; }
int u_nv_inet::of_internetautodial() { return network_up() ? 0 : -1; }
int u_nv_inet::of_internetdial(const std::string&, bool) { return network_up() ? 0 : -1; }
int u_nv_inet::of_internetautodialhangup() {
  iul_errorcode = 50;  // ERROR_NOT_SUPPORTED
  return -1;
}
int u_nv_inet::of_internethangup(std::uint32_t) {
  iul_errorcode = 50;
  return -1;
}

// ---- SOAP -------------------------------------------------------------------------------------

int u_nv_inet::soap(const std::string& as_url, const std::string& as_request, std::string& as_return) {
  // The request in the encoding its declaration names (UTF-8 without one).
  std::string encoding = declared_encoding(as_request);
  std::string request_bytes;
  int rc = 0;
  if (encoding.empty() || rt::ascii_lower(encoding) == "utf-8") {
    request_bytes = as_request;
  } else if (!convert(as_request, "UTF-8", encoding, request_bytes)) {
    iul_errorcode = error_internet_invalid_url;
    is_lasterror = "Could not initialize HTTP object " + as_url + "." + kCrLf +
                   "O pedido não pode ser escrito na codificação " + encoding + ".";
    rc = -20;
  }
  rt::Blob data(request_bytes.begin(), request_bytes.end());
  if (rc == 0) {
    ib_issoap = true;
    rc = url_request(as_url, "POST", data, nullptr);
    ib_issoap = false;
  }
  i_cod_error = rc;
  // Below -30 nothing was sent or read: the buffer still holds the request, not an answer.
  std::string answer_bytes = (rc == -10 || rc == -20 || rc == -30) ? std::string() : std::string(data.begin(), data.end());
  // The answer read in the encoding it declares (UTF-8 without a declaration).
  std::string answer;
  const std::string answer_encoding = declared_encoding(answer_bytes);
  if ((answer_encoding.empty() || rt::ascii_lower(answer_encoding) == "utf-8") && valid_utf8(answer_bytes)) {
    answer = answer_bytes;
  } else if (answer_encoding.empty() || !convert(answer_bytes, answer_encoding, "UTF-8", answer)) {
    answer = platform::win::cp1252_to_utf8(answer_bytes);  // bytes that are no text in it
  }
  if (rc < 0) {
    i_retorno_certillion = answer;
    as_return.clear();
  } else {
    as_return = answer;
  }
  std::string log_error;
  if (ib_log && !request_log_) {
    log_error = "Erro na geração do log. (o objeto não tem o registro de pedidos)";
  } else if (ib_log) {
    soap_log_entry entry{as_request, answer, is_lasterror, as_url, il_pac_reg, il_osm_serie, il_osm_num,
                         il_linked_mdl, is_operation};
    if (request_log_->save_log(entry, il_mdl, log_error) == 0 && log_error.empty()) {
      log_error = "Erro na geração do log.";
    }
  }
  soap_faults(answer_bytes);
  if (!log_error.empty()) {
    platform::win::output_debug_string("u_nv_inet.soap: " + log_error);
    is_lasterror += (is_lasterror.empty() ? "" : kCrLf) + log_error;
  }
  return rc;
}

namespace {

struct XmlDocFree { void operator()(xmlDoc* d) const { xmlFreeDoc(d); } };
struct XPathCtxFree { void operator()(xmlXPathContext* c) const { xmlXPathFreeContext(c); } };
struct XPathObjFree { void operator()(xmlXPathObject* o) const { xmlXPathFreeObject(o); } };

// The text of the first node `xpath` selects; nullopt when none.
std::optional<std::string> first_text(xmlDoc* doc, const char* ns, const char* xpath) {
  std::unique_ptr<xmlXPathContext, XPathCtxFree> ctx(xmlXPathNewContext(doc));
  if (!ctx) return std::nullopt;
  xmlXPathRegisterNs(ctx.get(), BAD_CAST "soap", BAD_CAST ns);
  std::unique_ptr<xmlXPathObject, XPathObjFree> obj(xmlXPathEvalExpression(BAD_CAST xpath, ctx.get()));
  if (!obj || !obj->nodesetval || obj->nodesetval->nodeNr == 0) return std::nullopt;
  xmlChar* text = xmlNodeGetContent(obj->nodesetval->nodeTab[0]);
  std::string out = text ? reinterpret_cast<const char*>(text) : "";
  xmlFree(text);
  return out;
}

}  // namespace

void u_nv_inet::soap_faults(const std::string& answer_bytes) {
  const bool soap11 = answer_bytes.find(kSoap11) != std::string::npos;
  const bool soap12 = !soap11 && answer_bytes.find(kSoap12) != std::string::npos &&
                      request_log_ && request_log_->soap12_fault_text();
  if (!soap11 && !soap12) return;
  // No network, no DTD, no entity expansion: the answer is outside input.
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
  xmlResetLastError();
  std::unique_ptr<xmlDoc, XmlDocFree> doc(
      xmlReadMemory(answer_bytes.data(), static_cast<int>(answer_bytes.size()), "answer.xml", nullptr, options));
  if (soap11) {
    if (!doc) return;
    if (auto text = first_text(doc.get(), kSoap11, "//soap:Fault/faultstring")) is_lasterror = *text;
    return;
  }
  if (!doc) {
    const xmlError* e = xmlGetLastError();
    std::string why = e && e->message ? e->message : "XML inválido";
    while (!why.empty() && (why.back() == '\n' || why.back() == '\r')) why.pop_back();
    is_lasterror += std::string(kCrLf) + "Resposta não é XML válido (linha " + std::to_string(e ? e->line : 0) +
                    "): " + why;
    return;
  }
  if (auto v = first_text(doc.get(), kSoap12, "/soap:Envelope/soap:Body/soap:Fault/soap:Code/soap:Value")) {
    is_lasterror += *v;
  }
  if (auto r = first_text(doc.get(), kSoap12, "/soap:Envelope/soap:Body/soap:Fault/soap:Reason/soap:Text")) {
    is_lasterror += *r;
  }
}

// ---- FTP --------------------------------------------------------------------------------------

void u_nv_inet::ftp_fail(std::uint32_t code, const std::string& detail) {
  iul_errorcode = code;
  is_lasterror = system_text(code) + detail;
}

std::string u_nv_inet::ftp_resolve(const std::string& path) const {
  std::string full = !path.empty() && path[0] == '/' ? path : ftp_cwd_ + (ftp_cwd_.back() == '/' ? "" : "/") + path;
  std::string out;
  for (char c : full) {
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  return out;
}

std::string u_nv_inet::ftp_url(const std::string& path) const {
  // "%2F" makes the path absolute; every segment is percent-encoded.
  std::string url = "ftp://" + ftp_server_ + "/%2F";
  std::size_t start = 1;
  while (start <= path.size()) {
    const auto slash = path.find('/', start);
    url += urlencode(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    url += '/';
    start = slash + 1;
  }
  return url;
}

namespace {

std::uint32_t ftp_code(CURLcode rc) {
  switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST: return 12007;
    case CURLE_COULDNT_CONNECT: return 12029;
    case CURLE_LOGIN_DENIED: return 12014;
    case CURLE_OPERATION_TIMEDOUT: return 12002;
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_QUOTE_ERROR:
    case CURLE_UPLOAD_FAILED:
    case CURLE_FTP_COULDNT_RETR_FILE: return 12003;
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE: return 12030;
    case CURLE_SEND_ERROR: return 12031;
    default: return 12004;
  }
}

std::size_t ftp_header(char* data, std::size_t size, std::size_t n, void* user) {
  auto* last = static_cast<std::string*>(user);
  std::string line(data, size * n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0])) && line[0] >= '4') *last = line;
  return size * n;
}

std::size_t discard(char*, std::size_t size, std::size_t n, void*) { return size * n; }

}  // namespace

// The FTP handle reset and set for one transfer of `path`: the server's address and login, no
// directory walk, the receive time-out and the last error reply kept.
void u_nv_inet::ftp_prepare(const std::string& path) {
  CURL* h = curl_->ftp;
  curl_easy_reset(h);
  curl_easy_setopt(h, CURLOPT_URL, ftp_url(path).c_str());  // libcurl keeps its own copy
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "ftp");
  curl_easy_setopt(h, CURLOPT_USERNAME, ftp_login_.c_str());
  curl_easy_setopt(h, CURLOPT_PASSWORD, ftp_password_.c_str());
  curl_easy_setopt(h, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<std::int32_t>(il_rec_timeout, 0)));
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, ftp_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &curl_->last_ftp_response);
}

bool u_nv_inet::ftp_perform(const std::string& path, const std::vector<std::string>& commands, std::string& error) {
  ftp_prepare(path);
  CURL* h = curl_->ftp;
  curl_easy_setopt(h, CURLOPT_TRANSFERTEXT, 0L);  // binary
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 60L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, discard);
  curl_slist* list = nullptr;
  for (const auto& c : commands) list = curl_slist_append(list, c.c_str());
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> owner(list, curl_slist_free_all);
  if (list) curl_easy_setopt(h, CURLOPT_QUOTE, list);
  curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  curl_->last_ftp_response.clear();
  const CURLcode rc = curl_easy_perform(h);
  if (rc == CURLE_OK) return true;
  ftp_fail(ftp_code(rc));
  error = is_lasterror;
  return false;
}

bool u_nv_inet::ftp_opensession(const std::string& as_server, const std::string& as_login,
                                const std::string& as_password) {
  if (curl_->ftp_open) return true;
  std::string host, port;
  if (!split_server(as_server, host, port) || has_crlf(as_login) || has_crlf(as_password)) {
    ftp_fail(error_internet_invalid_url);
    return false;
  }
  curl_global();
  if (!curl_->ftp) curl_->ftp = curl_easy_init();
  if (!curl_->ftp) {
    ftp_fail(error_internet_out_of_handles);
    return false;
  }
  ftp_server_ = host + ":" + (port.empty() ? "21" : port);
  ftp_login_ = as_login;
  ftp_password_ = as_password;
  ftp_cwd_ = "/";
  std::string error;
  if (!ftp_perform("/", {}, error)) {
    curl_easy_cleanup(curl_->ftp);
    curl_->ftp = nullptr;
    return false;
  }
  char* entry = nullptr;
  if (curl_easy_getinfo(curl_->ftp, CURLINFO_FTP_ENTRY_PATH, &entry) == CURLE_OK && entry && *entry == '/') {
    ftp_cwd_ = entry;
  }
  curl_->ftp_open = true;
  return true;
}

void u_nv_inet::ftp_closesession() {
  if (curl_->ftp) curl_easy_cleanup(curl_->ftp);
  curl_->ftp = nullptr;
  curl_->ftp_open = false;
}

namespace {
bool ftp_path_ok(const std::string& p) { return !p.empty() && !has_control(p); }
}  // namespace

bool u_nv_inet::ftp_createdirectory(const std::string& as_directory) {
  if (!curl_->ftp_open) return ftp_fail(12018), false;
  if (!ftp_path_ok(as_directory)) return ftp_fail(error_internet_invalid_url), false;
  std::string error;
  return ftp_perform("/", {"MKD " + ftp_resolve(as_directory)}, error);
}

bool u_nv_inet::ftp_setcurrentdirectory(std::string& as_directory) {
  if (!curl_->ftp_open) return ftp_fail(12018), false;
  if (!ftp_path_ok(as_directory)) return ftp_fail(error_internet_invalid_url), false;
  const std::string target = ftp_resolve(as_directory);
  std::string error;
  if (!ftp_perform("/", {"CWD " + target}, error)) return false;
  ftp_cwd_ = target;
  return true;
}

bool u_nv_inet::ftp_getcurrentdirectory(std::string& as_directory) {
  if (!curl_->ftp_open) return ftp_fail(12018), false;
  as_directory = ftp_cwd_;
  return true;
}

bool u_nv_inet::ftp_putfile(const std::string& as_localfilepath, const std::string& as_remotefilepath) {
  if (!curl_->ftp_open) return ftp_fail(12018), false;
  if (!ftp_path_ok(as_remotefilepath) || has_control(as_localfilepath)) return ftp_fail(error_internet_invalid_url), false;
  const fs::path local = drive_.map_path(as_localfilepath);
  std::ifstream in(local, std::ios::binary);
  if (!in || fs::is_directory(local)) {
    iul_errorcode = error_of_errno(errno ? errno : ENOENT);
    is_lasterror = formatmessagestring(static_cast<std::int32_t>(iul_errorcode));
    return false;
  }
  std::error_code ec;
  const auto size = fs::file_size(local, ec);
  ftp_prepare(ftp_resolve(as_remotefilepath));
  CURL* h = curl_->ftp;
  curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(ec ? 0 : size));
  using read_fn = std::size_t (*)(char*, std::size_t, std::size_t, void*);
  read_fn reader = [](char* buf, std::size_t size, std::size_t n, void* user) -> std::size_t {
    auto* s = static_cast<std::ifstream*>(user);
    s->read(buf, static_cast<std::streamsize>(size * n));
    if (s->bad()) return CURL_READFUNC_ABORT;
    return static_cast<std::size_t>(s->gcount());
  };
  curl_easy_setopt(h, CURLOPT_READFUNCTION, reader);
  curl_easy_setopt(h, CURLOPT_READDATA, &in);
  curl_->last_ftp_response.clear();
  const CURLcode rc = curl_easy_perform(h);
  if (rc != CURLE_OK) return ftp_fail(ftp_code(rc)), false;
  return true;
}

bool u_nv_inet::ftp_getfile(const std::string& as_remotefilepath, const std::string& as_localfilepath,
                            bool ab_failifexists) {
  if (!curl_->ftp_open) return ftp_fail(12018), false;
  if (!ftp_path_ok(as_remotefilepath) || has_control(as_localfilepath)) return ftp_fail(error_internet_invalid_url), false;
  const fs::path local = drive_.map_path(as_localfilepath);
  std::error_code ec;
  if (ab_failifexists && fs::exists(local, ec)) {
    iul_errorcode = 80;  // ERROR_FILE_EXISTS
    is_lasterror = formatmessagestring(80);
    return false;
  }
  // The transfer goes into a file of its own beside the target and takes its place when whole.
  const fs::path part = local.parent_path() / ("." + local.filename().string() + "." + random_letters(8) + ".part");
  std::ofstream out(part, std::ios::binary | std::ios::trunc);
  if (!out) {
    iul_errorcode = error_of_errno(errno ? errno : EACCES);
    is_lasterror = formatmessagestring(static_cast<std::int32_t>(iul_errorcode));
    return false;
  }
  ftp_prepare(ftp_resolve(as_remotefilepath));
  CURL* h = curl_->ftp;
  using write_fn = std::size_t (*)(char*, std::size_t, std::size_t, void*);
  write_fn writer = [](char* data, std::size_t size, std::size_t n, void* user) -> std::size_t {
    auto* s = static_cast<std::ofstream*>(user);
    s->write(data, static_cast<std::streamsize>(size * n));
    return *s ? size * n : 0;
  };
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, writer);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &out);
  curl_->last_ftp_response.clear();
  const CURLcode rc = curl_easy_perform(h);
  out.close();
  if (rc != CURLE_OK || !out) {
    fs::remove(part, ec);
    return ftp_fail(rc != CURLE_OK ? ftp_code(rc) : error_internet_internal_error), false;
  }
  if (ab_failifexists) {
    // link fails when the target appeared meanwhile: never replace it
    if (::link(part.c_str(), local.c_str()) != 0) {
      const int err = errno;
      fs::remove(part, ec);
      iul_errorcode = err == EEXIST ? 80 : error_of_errno(err);
      is_lasterror = formatmessagestring(static_cast<std::int32_t>(iul_errorcode));
      return false;
    }
    fs::remove(part, ec);
    return true;
  }
  fs::rename(part, local, ec);
  if (ec) {
    fs::remove(part, ec);
    iul_errorcode = error_of_errno(ec.value());
    is_lasterror = formatmessagestring(static_cast<std::int32_t>(iul_errorcode));
    return false;
  }
  return true;
}

}  // namespace quorin
