// u_nv_capicom over OpenSSL: see u_nv_capicom.h.
#include "winsvc/u_nv_capicom.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include "platform/win/debug_output.h"
#include "winsvc/u_nv_inet.h"

namespace quorin {

namespace fs = std::filesystem;

namespace {

struct X509Free { void operator()(X509* x) const { X509_free(x); } };
struct KeyFree { void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); } };
struct BioFree { void operator()(BIO* b) const { BIO_free(b); } };
using X509Ptr = std::unique_ptr<X509, X509Free>;
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using BioPtr = std::unique_ptr<BIO, BioFree>;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string name_line(const X509_NAME* name) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_ONELINE & ~ASN1_STRFLGS_ESC_MSB);
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(n));
}

std::string serial_hex(X509* cert) {
  BIGNUM* bn = ASN1_INTEGER_to_BN(X509_get0_serialNumber(cert), nullptr);
  if (!bn) return "";
  char* hex = BN_bn2hex(bn);
  std::string out = hex ? hex : "";
  OPENSSL_free(hex);
  BN_free(bn);
  return u_nv_capicom::normalise_serial(out).value_or("");
}

std::string to_pem(X509* cert) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  PEM_write_bio_X509(bio.get(), cert);
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(n));
}

std::string to_pem(EVP_PKEY* key) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(n));
}

bool plain_folder_name(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return c >= 0x20 && c != 0x7f && c != '/' && c != '\\' && c != ':';
  });
}

}  // namespace

struct u_nv_capicom::entry {
  X509Ptr cert;
  KeyPtr key;
  capicom_certificate shown;
};

u_nv_capicom::u_nv_capicom(platform::win::DriveMap drive, capicom_settings settings)
    : drive_(std::move(drive)), settings_(std::move(settings)) {}

u_nv_capicom::~u_nv_capicom() = default;

std::optional<std::string> u_nv_capicom::normalise_serial(const std::string& serial) {
  std::string out;
  for (unsigned char c : serial) {
    if (c == ':' || c == ' ' || c == '-') continue;
    if (!std::isxdigit(c)) return std::nullopt;
    if (out.empty() && c == '0') continue;
    out += static_cast<char>(std::toupper(c));
  }
  if (out.empty()) {
    if (serial.find('0') == std::string::npos) return std::nullopt;  // no digit at all
    out = "0";
  }
  return out;
}

void u_nv_capicom::store_open(const std::string& as_name) {
  entries_.clear();
  store_name_.clear();
  if (!plain_folder_name(as_name)) {
    platform::win::output_debug_string("u_nv_capicom: nome de repositório inválido: " + as_name);
    return;
  }
  store_name_ = as_name;
  const fs::path folder = drive_.map_path("\\quorin\\certs\\" + as_name + "\\");
  std::error_code ec;
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    if (e.is_regular_file(ec)) files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    const std::string bytes = read_file(file);
    BioPtr bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
    auto e = std::make_unique<entry>();
    if (ext == ".p12" || ext == ".pfx") {
      PKCS12* p12 = d2i_PKCS12_bio(bio.get(), nullptr);
      X509* cert = nullptr;
      EVP_PKEY* key = nullptr;
      if (p12 && PKCS12_parse(p12, settings_.pkcs12_password.c_str(), &key, &cert, nullptr) == 1) {
        e->cert.reset(cert);
        e->key.reset(key);
      }
      PKCS12_free(p12);
    } else if (ext == ".pem" || ext == ".crt") {
      e->cert.reset(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
      BioPtr again(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
      e->key.reset(PEM_read_bio_PrivateKey(again.get(), nullptr, nullptr, nullptr));
    } else {
      continue;
    }
    ERR_clear_error();
    if (!e->cert || !e->key || X509_check_private_key(e->cert.get(), e->key.get()) != 1) {
      ERR_clear_error();
      platform::win::output_debug_string("u_nv_capicom: certificado ilegível ou sem chave: " +
                                         file.filename().string());
      continue;
    }
    e->shown.serialnumber = serial_hex(e->cert.get());
    e->shown.subjectname = name_line(X509_get_subject_name(e->cert.get()));
    e->shown.issuername = name_line(X509_get_issuer_name(e->cert.get()));
    e->shown.index = entries_.size();
    entries_.push_back(std::move(e));
  }
}

std::shared_ptr<capicom_certificate> u_nv_capicom::find_by_serial_number(const std::string& serial_number) const {
  const auto wanted = normalise_serial(serial_number);
  if (!wanted) return nullptr;
  for (const auto& e : entries_) {
    if (e->shown.serialnumber == *wanted) return std::make_shared<capicom_certificate>(e->shown);
  }
  return nullptr;
}

std::int32_t u_nv_capicom::get_cert_context_pointer(const std::shared_ptr<capicom_certificate>& certificate) {
  if (!certificate || certificate->index >= entries_.size()) return 0;
  const entry& e = *entries_[certificate->index];
  if (e.shown.serialnumber != certificate->serialnumber) return 0;  // a certificate of another store
  const std::int32_t id = next_context_++;
  contexts_[id] = capicom_cert_context{to_pem(e.cert.get()), to_pem(e.key.get())};
  return id;
}

void u_nv_capicom::free_cert_context_pointer(std::int32_t cert_context) { contexts_.erase(cert_context); }

const capicom_cert_context* u_nv_capicom::context(std::int32_t cert_context) const {
  const auto it = contexts_.find(cert_context);
  return it == contexts_.end() ? nullptr : &it->second;
}

void u_nv_capicom::teste() {
  u_nv_inet inet(drive_);
  inet.set_certificate_password(settings_.pkcs12_password);
  inet.set_use_ssl(true);
  inet.set_client_certificate(settings_.test_serial);
  platform::rt::Blob data;
  const int rc = inet.geturl(settings_.test_server, "/cert.asp", data);
  if (rc < 0) {
    platform::win::output_debug_string("Erro!: " + inet.getlasterrorstring());
  } else {
    platform::win::output_debug_string("Sucesso!: " + std::string(data.begin(), data.end()));
  }
}

}  // namespace quorin
