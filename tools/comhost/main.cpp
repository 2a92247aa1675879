// comhost's entry point.
#include <iostream>

#include "platform/win/debug_output.h"
#include "platform/win/environment.h"
#include "tools/comhost/comhost.h"

int main(int argc, char** argv) {
  platform::win::ProcessEnvironment env;
  platform::win::configure_debug_output(env);
  std::vector<std::string> args(argv + 1, argv + argc);
  return quorin::comhost::run(args, std::cout, std::cerr);
}
