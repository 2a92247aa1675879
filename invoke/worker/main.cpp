// The worker program of asynchronous invocation: "<program> <application word> <exchange file>".
// It writes nothing to its standard output (a page's host may still hold it); its debug lines go
// where QUORIN_DEBUG_OUTPUT says. The exit status is run_invoke_worker's.
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "invoke/invoke_worker.h"

int main(int argc, char** argv) {
  // The standard input and output of whoever started it are not ours to read or write.
  const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd >= 0) {
    ::dup2(null_fd, 0);
    ::dup2(null_fd, 1);
    if (null_fd > 1) ::close(null_fd);
  }
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return quorin::run_invoke_worker(args);
}
