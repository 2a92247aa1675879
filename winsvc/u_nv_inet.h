// u_nv_inet: the system's client for HTTP, HTTPS and FTP servers, with SOAP calls and an event
// sink (u_nv_http_callback) for progress and errors. It runs on libcurl, one easy handle for
// HTTP(S) and one for FTP per object, synchronously, HTTP/1.1 only. Results and texts are those
// of the WinINet client it replaces: 1 on success, -10 ... -50 by the stage that failed, minus
// the status from 400 on, with the WinINet error codes and their texts.
//
// Every request goes to the scheme, host and port it names (connections are reused per scheme,
// host and port); only http and https are followed, also on redirects; server certificates are
// verified against the system's roots and those of "\quorin\certs\root\"; a client certificate
// is chosen by serial number (u_nv_capicom). Cookies are kept per object.
//
// Not here: the request log of SOAP calls (it needs the database: winsvc/soap_log implements
// inet_request_log); the WinINet error dialog (there are no windows: setcurrwindow is kept and
// shows nothing); dial-up connections.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/datetime.h"
#include "platform/runtime/value.h"
#include "platform/win/paths.h"
#include "winsvc/u_nv_winapi_gen.h"

namespace platform::rt {
class Session;
}

namespace quorin {

class u_nv_capicom;

// The response header summary handed to onrequestsent.
struct str_http_header_info {
  std::uint32_t content_length = 0;  // Content-Length, 0 when absent
  std::uint32_t status_code = 0;
  std::string status_text;           // as the status line gives it
  std::string content_encoding;      // never filled
};

// The event sink of a request: a caller's descendant overrides the events it wants.
class u_nv_http_callback {
 public:
  virtual ~u_nv_http_callback() = default;
  virtual void onconnecting(const std::string& /*as_host*/) {}
  virtual void onconnected(const std::string& /*as_host*/) {}
  virtual void onrequestsending(const std::string& /*as_verb*/, const std::string& /*as_url*/) {}
  virtual void onrequestsent(const std::string& /*as_verb*/, const std::string& /*as_url*/,
                             const str_http_header_info& /*astr_httpheader*/) {}
  virtual void onreceivingdata(const platform::rt::Blob& /*ab_buffer*/, std::int32_t /*al_size*/) {}
  virtual void onreceivecomplete() {}
  virtual void onerror(std::int32_t /*al_code*/, const std::string& /*as_message*/) {}
  virtual void ondisconnected() {}
  virtual void ondisconnecting() {}
};

// One SOAP exchange for the request log, with the log values the caller set on the client.
struct soap_log_entry {
  std::string sent;
  std::string response;
  std::string error;
  std::string url;
  std::optional<std::int32_t> pac_reg;
  std::optional<std::int32_t> osm_serie;
  std::optional<std::int32_t> osm_num;
  std::int32_t linked_mdl = 0;
  std::string operation;
};

// The request log and the setting the SOAP call reads; implemented above the settings and the
// database (winsvc/soap_log).
class inet_request_log {
 public:
  virtual ~inet_request_log() = default;
  // The setting WS_ER_MSG is "S": SOAP 1.2 faults are added to the last error text.
  virtual bool soap12_fault_text() = 0;
  // Writes the exchange as one unit of work. `il_mdl` receives the log id as soon as it is drawn.
  // The log id, or 0 with the reason in `error`.
  virtual std::int32_t save_log(const soap_log_entry& entry, std::int32_t& il_mdl, std::string& error) = 0;
};

class u_nv_inet : public u_nv_winapi_gen {
 public:
  // Answer texts and codes of the last soap call (public, as callers read them).
  std::string i_retorno_certillion;
  std::int32_t i_cod_error = 0;

  // `session` is needed by download (its temporary file) and by nothing else; `user_agent` is the
  // application's name.
  explicit u_nv_inet(platform::win::DriveMap drive, platform::rt::Session* session = nullptr,
                     std::string user_agent = "quorin");
  ~u_nv_inet() override;
  u_nv_inet(const u_nv_inet&) = delete;
  u_nv_inet& operator=(const u_nv_inet&) = delete;

  // ---- requests (1, or a negative code; see the table of results) ----------------------------
  int geturl(const std::string& as_hostaddress, const std::string& as_path, platform::rt::Blob& ab_data);
  int geturl(const std::string& as_url, platform::rt::Blob& ab_data);
  int geturl(const std::string& as_hostaddress, const std::string& as_path, platform::rt::Blob& ab_data,
             u_nv_http_callback* httpcallback);
  int posturl(const std::string& as_hostaddress, const std::string& as_path, platform::rt::Blob& ab_data,
              u_nv_http_callback* httpcallback);
  int posturl(const std::string& as_hostaddress, const std::string& as_path, platform::rt::Blob& ab_data);
  int posturl(const std::string& as_url, platform::rt::Blob& ab_data);
  int puturl(const std::string& as_hostaddress, const std::string& as_path, platform::rt::Blob& ab_data,
             u_nv_http_callback* httpcallback);
  int puturl(const std::string& as_hostaddress, const std::string& as_path, platform::rt::Blob& ab_data);
  int deleteurl(const std::string& as_hostaddress, const std::string& as_path, platform::rt::Blob& ab_data,
                u_nv_http_callback* httpcallback);
  int deleteurl(const std::string& as_hostaddress, const std::string& as_path, platform::rt::Blob& ab_data);
  // GET into the file `as_saveas` through a temporary file: a failed request leaves neither.
  int download(const std::string& as_hostaddress, const std::string& as_path, const std::string& as_saveas,
               u_nv_http_callback* httpcallback);
  int download(const std::string& as_hostaddress, const std::string& as_path, const std::string& as_saveas);
  int download(const std::string& as_url, const std::string& as_saveas);
  // POST of the files as multipart/form-data (parts Filedata1, Filedata2 ... in array order).
  // A file that cannot be read fails the upload (-1) before anything is sent.
  int upload(const std::string& as_hostaddress, const std::string& as_path,
             const std::vector<std::string>& as_file_path, u_nv_http_callback* httpcallback,
             platform::rt::Blob& ab_data);
  int upload(const std::string& as_hostaddress, const std::string& as_path,
             const std::vector<std::string>& as_file_path, platform::rt::Blob& ab_data);
  // POST of a SOAP envelope; the answer text in `as_return` ("" when the result is negative).
  int soap(const std::string& as_url, const std::string& as_request, std::string& as_return);

  std::string getlasterrorstring() const { return is_lasterror; }
  std::uint32_t getstatuscode() const { return iul_statuscode; }
  std::uint32_t getlasterrorcode() const { return iul_errorcode; }

  // ---- settings of the object ----------------------------------------------------------------
  void set_use_ssl(bool ab_ssl) { ib_isssl = ab_ssl; }
  void set_client_certificate(const std::string& serial_number) { client_certificate_serial_number = serial_number; }
  // The password of the PKCS#12 files of the certificate store (a setting; empty by default).
  void set_certificate_password(const std::string& password) { is_cert_password = password; }
  // Extra header lines, CR LF separated. A line with a lone CR or LF, or without "name:", makes
  // every request fail (-20) until the header is changed: nothing is sent with it.
  void set_custom_header(const std::string& as_header) { is_customheader = as_header; }
  void set_header_text(bool as_valor) { ib_istext = as_valor; }
  // Receive time-out in milliseconds (as the WinINet option): a request whose answer has not
  // come within it fails with 12002 (-30 before the headers, -50 after). 0: no limit.
  void set_rec_timeout(std::int32_t p_rec_timeout) { il_rec_timeout = p_rec_timeout; }
  // The window of the error dialog; nothing is ever shown.
  void setcurrwindow(std::int32_t a_win) { i_win = a_win; }
  // The request log and the setting it reads (none: nothing is logged).
  void set_request_log(std::shared_ptr<inet_request_log> log) { request_log_ = std::move(log); }

  // ---- URLs and cookies ----------------------------------------------------------------------
  // Host (with its port) and path ("/" when none); an "https://" URL switches HTTPS on.
  std::int32_t spliturl(const std::string& as_url, std::string& as_host, std::string& as_path);
  // RFC 3986 percent-encoding of the UTF-8 bytes: letters, digits and "-._~" stay.
  static std::string urlencode(const std::string& as_data);
  // Cookies of this object for the URL's host, sent with its later requests. False for a URL
  // that is not http(s), and for a name or value with ';', ',', '=' (name), blanks (name) or
  // control characters.
  bool cookie_set(const std::string& as_url, const std::string& as_name, const std::string& as_value,
                  std::optional<platform::rt::Date> adt_expiration);
  bool cookie_set(const std::string& as_url, const std::string& as_name, const std::string& as_value);
  bool cookie_delete(const std::string& as_url, const std::string& as_name);
  // The cookie text as the WinINet client wrote it: "name = value; expires = Sun,01-Jan-1950
  // 00:00:00 GMT".
  static std::string cookie_text(const std::string& as_name, const std::string& as_value,
                                 std::optional<platform::rt::Date> adt_expiration);

  // ---- FTP (binary transfers; false with the last error code and text) -----------------------
  bool ftp_opensession(const std::string& as_server, const std::string& as_login, const std::string& as_password);
  void ftp_closesession();
  bool ftp_putfile(const std::string& as_localfilepath, const std::string& as_remotefilepath);
  // Into a temporary file beside the target, moved into place when complete.
  bool ftp_getfile(const std::string& as_remotefilepath, const std::string& as_localfilepath, bool ab_failifexists);
  bool ftp_createdirectory(const std::string& as_directory);
  bool ftp_getcurrentdirectory(std::string& as_directory);
  bool ftp_setcurrentdirectory(std::string& as_directory);

  // ---- the request log's values --------------------------------------------------------------
  void set_log_ativo(bool ativo) { ib_log = ativo; }
  bool get_log_ativo() const { return ib_log; }
  void set_osm(std::optional<std::int32_t> al_osm_serie, std::optional<std::int32_t> al_osm_num) {
    il_osm_serie = al_osm_serie;
    il_osm_num = al_osm_num;
  }
  void set_pac_reg(std::optional<std::int32_t> al_pac_reg) { il_pac_reg = al_pac_reg; }
  std::int32_t get_mdl() const { return il_mdl; }
  void set_mdl_vinculado(std::int32_t al_mdl_id) { il_linked_mdl = al_mdl_id; }
  void set_operation(const std::string& p_operation) { is_operation = p_operation; }

  // ---- helpers also offered to descendants ---------------------------------------------------
  static std::optional<bool> of_getbit(std::optional<std::int32_t> al_decimal, std::optional<std::uint32_t> ai_bit);
  static std::optional<std::string> of_gettoken(std::optional<std::string>& as_source,
                                                const std::optional<std::string>& as_separator);
  // "Lan" while a network interface other than loopback is up, else "Not Connected".
  std::string of_internetgetconnection();
  // 0 with a network interface up, else -1 (there is no dial-up).
  int of_internetautodial();
  int of_internetdial(const std::string& as_connection, bool ab_switch);
  // -1 with error 50 (not supported).
  int of_internetautodialhangup();
  int of_internethangup(std::uint32_t aul_connection);
  // The WinINet text of the last error code; null for a code without one.
  std::optional<std::string> of_internetgeterrortext();
  static std::optional<std::string> wininet_error_text(std::uint32_t code);

 protected:
  static constexpr int success = 1;
  static constexpr int failure = -1;
  static constexpr int no_action = 0;
  static constexpr std::uint32_t internet_flag_reload = 2147483648u;
  static constexpr std::uint32_t internet_flag_secure = 8388608u;
  static constexpr std::uint32_t internet_option_client_cert_context = 84;
  static constexpr std::uint32_t default_http_port = 80;
  static constexpr std::uint32_t default_https_port = 443;
  static constexpr std::uint32_t default_ftp_port = 21;
  static constexpr std::uint32_t http = 3;
  static constexpr std::uint32_t ftp = 1;
  static constexpr std::uint32_t flags_error_ui_filter_for_errors = 1;
  static constexpr std::uint32_t flags_error_ui_flags_change_options = 2;
  static constexpr std::uint32_t flags_error_ui_flags_generate_data = 4;
 public:
  static constexpr std::uint32_t internet_error_base = 12000;
  static constexpr std::uint32_t error_internet_out_of_handles = 12001;
  static constexpr std::uint32_t error_internet_timeout = 12002;
  static constexpr std::uint32_t error_internet_extended_error = 12003;
  static constexpr std::uint32_t error_internet_internal_error = 12004;
  static constexpr std::uint32_t error_internet_invalid_url = 12005;
  static constexpr std::uint32_t error_internet_unrecognized_scheme = 12006;
  static constexpr std::uint32_t error_internet_name_not_resolved = 12007;
  static constexpr std::uint32_t error_internet_incorrect_password = 12014;
  static constexpr std::uint32_t error_internet_login_failure = 12015;
  static constexpr std::uint32_t error_internet_item_not_found = 12028;
  static constexpr std::uint32_t error_internet_cannot_connect = 12029;
  static constexpr std::uint32_t error_internet_connection_aborted = 12030;
  static constexpr std::uint32_t error_internet_connection_reset = 12031;
  static constexpr std::uint32_t error_internet_force_retry = 12032;
  static constexpr std::uint32_t error_internet_sec_cert_date_invalid = 12037;
  static constexpr std::uint32_t error_internet_sec_cert_cn_invalid = 12038;
  static constexpr std::uint32_t error_internet_client_auth_cert_needed = 12044;
  static constexpr std::uint32_t error_internet_invalid_ca = 12045;
  static constexpr std::uint32_t error_internet_redirect_scheme_change = 12048;
  static constexpr std::uint32_t error_http_invalid_server_response = 12152;
  static constexpr std::uint32_t error_http_invalid_header = 12153;
  static constexpr std::uint32_t error_http_redirect_failed = 12156;
  static constexpr std::uint32_t error_internet_security_channel_error = 12157;
  static constexpr std::uint32_t error_internet_failed_duetosecuritycheck = 12171;
  static constexpr std::uint32_t internet_error_last = 12171;

 protected:
  // The one request routine behind every verb. `as_authentication` (the six-argument form) is
  // sent as "Authorization: Basic <text>" on SOAP requests only (a text with a control character
  // fails the request, -20). The scheme is the HTTPS switch's.
  int sendurl(const std::string& as_hostaddress, const std::string& as_path, const std::string& as_verb,
              platform::rt::Blob& ab_data, u_nv_http_callback* httpcallback);
  // The SOAP mode of the next requests (soap() sets it for its own request only).
  void set_soap_mode(bool on) { ib_issoap = on; }
  int sendurl(const std::string& as_hostaddress, const std::string& as_path, const std::string& as_verb,
              platform::rt::Blob& ab_data, u_nv_http_callback* httpcallback, const std::string& as_authentication);
  // Checks the server text ("host" or "host:port"): 1, or -1 with the reason in `as_error`.
  int of_connect(const std::string& as_servername, std::string& as_error);
  std::uint32_t of_internetopen();
  std::uint32_t of_internetopen(const std::string& as_proxyname, const std::string& as_proxybypass);
  std::uint32_t of_internetopen(std::uint32_t ai_accesstype);
  std::uint32_t of_getsessionhandle();
  std::uint32_t of_gethandle() const { return iul_service; }

  // Events, forwarded to the current sink; onerror keeps the text as the last error first.
  virtual void onconnecting(const std::string& host);
  virtual void onconnected(const std::string& host);
  virtual void onrequestsending(const std::string& verb, const std::string& url);
  virtual void onrequestsent(const std::string& verb, const std::string& url, const str_http_header_info& httpheader);
  virtual void onreceivingdata(const platform::rt::Blob& buffer, std::int32_t size);
  virtual void onreceivecomplete();
  virtual void onerror(std::int32_t code, const std::string& errormessage);
  virtual void ondisconnecting();
  virtual void ondisconnected();
  void ue_init();

  std::string is_lasterror;
  std::uint32_t iul_session = 0;
  std::uint32_t iul_errorcode = 0;
  std::uint32_t iul_service = 0;
  std::uint32_t iul_statuscode = 0;

 private:
  struct curl_state;
  // The response as libcurl hands it over: the events, then the pending chunk.
  void raise_sent();
  bool receive(const char* data, std::size_t n);
  // A value of the last response's headers, as HttpQueryInfo gave it: 5 the content length, 19
  // the status code, 20 the status text; 255 blanks for anything else (the request handle is
  // the object's own and is not asked for).
  std::string queryheaderinfo(std::uint32_t aul_httprequest, std::uint32_t aul_queryflag) const;
  int send_request(const std::string& scheme, const std::string& as_hostaddress, const std::string& as_path,
                   const std::string& as_verb, platform::rt::Blob& ab_data, u_nv_http_callback* httpcallback,
                   const std::string* as_authentication);
  int url_request(const std::string& as_url, const std::string& verb, platform::rt::Blob& ab_data,
                  u_nv_http_callback* httpcallback);
  int download_to(const std::string& scheme, const std::string& as_hostaddress, const std::string& as_path,
                  const std::string& as_saveas, u_nv_http_callback* httpcallback);
  // Scheme, host and path of a URL for one request; false for a scheme other than http(s).
  static bool split_for_request(const std::string& as_url, std::string& scheme, std::string& host, std::string& path);
  std::string system_text(std::uint32_t code) const;
  void ftp_fail(std::uint32_t code, const std::string& detail = "");
  std::string ftp_url(const std::string& path) const;
  // Resets the FTP handle and sets what every transfer of `path` needs.
  void ftp_prepare(const std::string& path);
  std::string ftp_resolve(const std::string& path) const;
  bool ftp_perform(const std::string& path, const std::vector<std::string>& commands, std::string& error);
  void soap_faults(const std::string& answer_bytes);

  platform::win::DriveMap drive_;
  platform::rt::Session* session_;
  std::string user_agent_;
  std::unique_ptr<curl_state> curl_;
  std::shared_ptr<inet_request_log> request_log_;

  bool ib_savetofile = false;
  bool ib_uploadfile = false;
  bool ib_issoap = false;
  bool ib_isssl = false;
  bool ib_istext = false;
  std::string is_boundary;
  u_nv_http_callback* iuo_httpcallback = nullptr;
  std::int32_t i_win = 0;
  std::string is_customheader;
  std::string client_certificate_serial_number;
  std::string is_cert_password;
  std::int32_t il_rec_timeout = 0;
  // The download file of the running request (host path) and the FTP session.
  std::string download_path_;
  std::string ftp_server_, ftp_login_, ftp_password_, ftp_cwd_ = "/";

  bool ib_log = false;
  std::optional<std::int32_t> il_pac_reg;
  std::optional<std::int32_t> il_osm_serie;
  std::optional<std::int32_t> il_osm_num;
  std::int32_t il_mdl = 0;
  std::int32_t il_linked_mdl = 0;
  std::string is_operation;
};

}  // namespace quorin
