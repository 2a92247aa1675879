// The network client's hot paths against plain libcurl with the same options (HTTP/1.1, one
// reused handle, the response gathered in a reused buffer or written to a file), on the loopback
// server of the client's tests, started and stopped here: a batch of 2,000 small GETs and a batch
// of 20 downloads of 8 MiB. The ratio is of client CPU time; the server runs in its own process.
#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "bench/ratio_reporter.h"
#include "platform/runtime/session.h"
#include "platform/win/paths.h"
#include "winsvc/inet_test_servers.h"
#include "winsvc/u_nv_inet.h"

namespace {

namespace fs = std::filesystem;
namespace rt = platform::rt;

constexpr int kGets = 2000;
constexpr int kDownloads = 20;
constexpr const char* kBigPath = "/bytes/8388608";

struct World {
  fs::path dir;
  std::unique_ptr<quorin::testing::ServerProcess> server;
  platform::win::DriveMap drive;
  rt::Session session;
  World()
      : dir(fs::temp_directory_path() / ("quorin-bench-inet-" + std::to_string(::getpid()))),
        drive(platform::win::DriveMap::at(dir / "drive", dir / "drive")),
        session(std::make_shared<rt::ClassRegistry>()) {
    fs::create_directories(dir / "drive" / "quorin" / "temp");
    if (!std::getenv("QUORIN_SOURCE_DIR")) setenv("QUORIN_SOURCE_DIR", QUORIN_SOURCE_DIR_DEFAULT, 1);
    server = quorin::testing::start_http(dir);
  }
  ~World() {
    server.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

World& world() {
  static World w;
  return w;
}

std::size_t to_blob(char* data, std::size_t size, std::size_t n, void* user) {
  auto* b = static_cast<rt::Blob*>(user);
  b->insert(b->end(), data, data + size * n);
  return size * n;
}
std::size_t to_file(char* data, std::size_t size, std::size_t n, void* user) {
  static_cast<std::ofstream*>(user)->write(data, static_cast<std::streamsize>(size * n));
  return size * n;
}

void curl_common(CURL* h) {
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");
}

void inet_gets(benchmark::State& state) {
  World& w = world();
  quorin::u_nv_inet inet(w.drive, &w.session);
  rt::Blob data;
  for (auto _ : state) {
    for (int i = 0; i < kGets; ++i) {
      if (inet.geturl(w.server->host(), "/bytes/64", data) != 1) state.SkipWithError("GET failed");
    }
  }
}

void curl_gets(benchmark::State& state) {
  World& w = world();
  CURL* h = curl_easy_init();
  curl_common(h);
  rt::Blob data;
  const std::string url = "http://" + w.server->host() + "/bytes/64";
  curl_slist* headers = curl_slist_append(nullptr, "Accept: */*");
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, to_blob);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &data);
  for (auto _ : state) {
    for (int i = 0; i < kGets; ++i) {
      data.clear();
      if (curl_easy_perform(h) != CURLE_OK) state.SkipWithError("GET failed");
    }
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(h);
}

void inet_downloads(benchmark::State& state) {
  World& w = world();
  quorin::u_nv_inet inet(w.drive, &w.session);
  for (auto _ : state) {
    for (int i = 0; i < kDownloads; ++i) {
      if (inet.download(w.server->host(), kBigPath, "\\out_inet.bin") != 1) state.SkipWithError("download failed");
    }
  }
}

void curl_downloads(benchmark::State& state) {
  World& w = world();
  CURL* h = curl_easy_init();
  curl_common(h);
  const std::string url = "http://" + w.server->host() + kBigPath;
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, to_file);
  const fs::path target = w.dir / "drive" / "out_curl.bin";
  for (auto _ : state) {
    for (int i = 0; i < kDownloads; ++i) {
      std::ofstream out(target, std::ios::binary | std::ios::trunc);
      curl_easy_setopt(h, CURLOPT_WRITEDATA, &out);
      if (curl_easy_perform(h) != CURLE_OK) state.SkipWithError("download failed");
    }
  }
  curl_easy_cleanup(h);
}

}  // namespace

int main(int argc, char** argv) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  benchmark::RegisterBenchmark("inet_gets/curl", curl_gets)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
  benchmark::RegisterBenchmark("inet_gets/u_nv_inet", inet_gets)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
  benchmark::RegisterBenchmark("inet_downloads/curl", curl_downloads)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
  benchmark::RegisterBenchmark("inet_downloads/u_nv_inet", inet_downloads)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
  benchmark::Initialize(&argc, argv);
  quorin::bench::RatioReporter reporter;
  reporter.add_ratio("2,000 small GETs", "inet_gets/u_nv_inet", "inet_gets/curl", 1.5);
  reporter.add_ratio("20 downloads of 8 MiB", "inet_downloads/u_nv_inet", "inet_downloads/curl", 1.5);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_summary();
  benchmark::Shutdown();
  return 0;
}
