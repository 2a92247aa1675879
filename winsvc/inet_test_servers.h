// Test support of the network client: the loopback servers the tests start and stop (the HTTP(S)
// and FTP scripts of winsvc/testdata, run by Debian's /usr/bin/python3) and the certificates
// they use, made with the openssl command in the test's own folder. Header only, for tests and
// the benchmark; nothing of it goes into the library.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quorin::testing {

inline std::filesystem::path source_dir() {
  const char* s = std::getenv("QUORIN_SOURCE_DIR");
  return s ? std::filesystem::path(s) : std::filesystem::current_path();
}

// A server program that prints "PORT <n>" when it listens; stopped (SIGTERM, then SIGKILL) when
// the object goes.
class ServerProcess {
 public:
  explicit ServerProcess(std::vector<std::string> argv) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);  // a test that dies takes its server with it
      dup2(fds[1], 1);
      close(fds[0]);
      close(fds[1]);
      std::vector<char*> args;
      for (auto& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    close(fds[1]);
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (out.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 200) <= 0) continue;
      char buf[256];
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    if (out.rfind("PORT ", 0) != 0) {
      stop();
      throw std::runtime_error("server did not start: " + out);
    }
    port_ = std::stoi(out.substr(5));
  }
  ~ServerProcess() { stop(); }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;
  int port() const { return port_; }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 50; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  pid_t pid_ = -1;
  int port_ = 0;
};

inline std::unique_ptr<ServerProcess> start_http(const std::filesystem::path& upload_dir, const std::string& cert = "",
                                const std::string& key = "", const std::string& ca = "") {
  std::vector<std::string> argv{"/usr/bin/python3", (source_dir() / "winsvc/testdata/inet_http_server.py").string(),
                                "--upload-dir", upload_dir.string()};
  if (!cert.empty()) argv.insert(argv.end(), {"--cert", cert, "--key", key});
  if (!ca.empty()) argv.insert(argv.end(), {"--ca", ca});
  return std::make_unique<ServerProcess>(argv);
}

inline std::unique_ptr<ServerProcess> start_ftp(const std::filesystem::path& root, const std::string& user,
                               const std::string& password) {
  return std::make_unique<ServerProcess>(std::vector<std::string>{"/usr/bin/python3", (source_dir() / "winsvc/testdata/inet_ftp_server.py").string(), "--root",
                        root.string(), "--user", user, "--password", password});
}

// A CA, a server certificate for 127.0.0.1 and client certificates (PKCS#12, password
// `password`), all in `dir`.
struct TestCertificates {
  struct Client {
    std::string file;    // name of the .p12
    std::string cn;      // common name
    std::string serial;  // hex, as given to openssl
  };
  std::filesystem::path dir;
  std::string ca_pem, server_pem, server_key;

  static void run(const std::string& cmd) {
    if (std::system((cmd + " >/dev/null 2>&1").c_str()) != 0) throw std::runtime_error("failed: " + cmd);
  }

  TestCertificates(std::filesystem::path folder, const std::vector<Client>& clients, const std::string& password)
      : dir(std::move(folder)) {
    std::filesystem::create_directories(dir);
    const std::string d = dir.string();
    ca_pem = d + "/ca.pem";
    server_pem = d + "/server.pem";
    server_key = d + "/server.key";
    run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 3650 -subj '/CN=Quorin Teste CA' -keyout " + d +
        "/ca.key -out " + ca_pem);
    std::ofstream(d + "/san.ext") << "subjectAltName=IP:127.0.0.1,DNS:localhost\n";
    run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj '/CN=127.0.0.1' -keyout " + server_key + " -out " + d +
        "/server.csr");
    run("openssl x509 -req -in " + d + "/server.csr -CA " + ca_pem + " -CAkey " + d +
        "/ca.key -set_serial 0x5001 -days 3650 -extfile " + d + "/san.ext -out " + server_pem);
    for (const auto& c : clients) {
      const std::string base = d + "/" + c.file;
      run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj '/CN=" + c.cn + "' -keyout " + base + ".key -out " + base +
          ".csr");
      run("openssl x509 -req -in " + base + ".csr -CA " + ca_pem + " -CAkey " + d + "/ca.key -set_serial 0x" +
          c.serial + " -days 3650 -out " + base + ".crt");
      run("openssl pkcs12 -export -inkey " + base + ".key -in " + base + ".crt -passout pass:" + password +
          " -out " + base + ".p12");
    }
  }
};

}  // namespace quorin::testing
