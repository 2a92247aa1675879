// u_nv_capicom: the client certificates of the current user and the certificate contexts the
// network client presents over HTTPS. A store is a folder "\quorin\certs\<name>\" of PKCS#12
// files (.p12, .pfx; one password for the folder, empty by default) and PEM files (.pem, .crt:
// a certificate with its private key), read with OpenSSL in file-name order. A certificate is
// chosen by its serial number alone; a context is a number in this object's own table (a
// pointer does not fit a long), valid until freed or until the object goes.
// Not the Windows certificate store, and not the server's roots (u_nv_inet reads those).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/paths.h"

namespace quorin {

// One certificate of an open store, as the store's certificate object showed it.
struct capicom_certificate {
  std::string serialnumber;  // upper-case hex, no leading zeros, no separators
  std::string subjectname;   // one line, "CN=..., O=..."
  std::string issuername;
  std::size_t index = 0;     // position in the store
};

// What a request needs of a context: the certificate and its key, both PEM.
struct capicom_cert_context {
  std::string certificate_pem;
  std::string private_key_pem;
};

// The settings the class reads (the layer above the settings files fills them in).
struct capicom_settings {
  std::string pkcs12_password;  // of the PKCS#12 files of a store; empty by default
  std::string test_server;      // host[:port] of teste's HTTPS server
  std::string test_serial;      // serial number of teste's client certificate
};

class u_nv_capicom {
 public:
  explicit u_nv_capicom(platform::win::DriveMap drive, capicom_settings settings = {});
  ~u_nv_capicom();
  u_nv_capicom(const u_nv_capicom&) = delete;
  u_nv_capicom& operator=(const u_nv_capicom&) = delete;

  // Opens the store folder of that name ("my"); a name that is not one plain folder name opens
  // nothing. Files that cannot be read (a wrong password, no key) are left out and go to the
  // debug output.
  void store_open(const std::string& as_name);
  // The certificate whose serial equals `serial_number` (hex in any case, leading zeros and the
  // separators ':', ' ', '-' ignored); null when none does, when the text is no hex number, and
  // when no store is open.
  std::shared_ptr<capicom_certificate> find_by_serial_number(const std::string& serial_number) const;
  // A context of that certificate: a number above 0 in this object's table, 0 for null.
  std::int32_t get_cert_context_pointer(const std::shared_ptr<capicom_certificate>& certificate);
  // Releases a context; an unknown number is ignored.
  void free_cert_context_pointer(std::int32_t cert_context);
  // The context behind a number; null when there is none.
  const capicom_cert_context* context(std::int32_t cert_context) const;
  // Self-test: GET "/cert.asp" over HTTPS from the test server with the test certificate,
  // reported to the debug output with the caption "Erro!" or "Sucesso!".
  void teste();

  // Normalised serial: upper-case hex without separators and leading zeros ("0" for zero);
  // nullopt for a text that is no hex number.
  static std::optional<std::string> normalise_serial(const std::string& serial);

 private:
  struct entry;
  platform::win::DriveMap drive_;
  capicom_settings settings_;
  std::string store_name_;
  std::vector<std::unique_ptr<entry>> entries_;
  std::map<std::int32_t, capicom_cert_context> contexts_;
  std::int32_t next_context_ = 1;
};

}  // namespace quorin
