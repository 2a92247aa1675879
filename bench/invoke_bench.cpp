// ucom_invoke_function.invoke of a trivial function (uof_gen, whose invoke does nothing) through
// the automation surface (IDispatch::Invoke on the component created by ProgID: the wrapper, the
// class lookup, creation and destruction of the function's object, the outgoing bag's XML)
// against creating the same class by name and calling its invoke by name inside the runtime with
// the same two bags. The first ratio is what the wrapper and the bag's XML add to a call by name;
// the second, against the call by name plus the bag's XML, what the wrapper adds on its own.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <sstream>

#include "bench/ratio_reporter.h"
#include "messages/nv_array_assoc.h"
#include "messages/uof_gen.h"
#include "objects/system_library.h"
#include "platform/automation/utf16.h"
#include "platform/automation/variant.h"
#include "platform/comrt/activation.h"
#include "platform/runtime/session.h"
#include "tools/comhost/comhost.h"

namespace {

using namespace platform::automation;
namespace rt = platform::rt;
namespace fs = std::filesystem;

void through_automation(benchmark::State& state) {
  ComPtr<IDispatch> object;
  if (FAILED(platform::comrt::create_by_progid("orvex11.ucom_invoke_function", IID_IDispatch, object.out_void()))) {
    state.SkipWithError("creation failed");
    return;
  }
  const std::u16string name = utf8_to_utf16("invoke");
  const OLECHAR* names[] = {name.c_str()};
  DISPID id = 0;
  object->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
  Variant obj = Variant::string("uof_gen");
  Variant lib = Variant::string("");
  for (auto _ : state) {
    VARIANT args[2] = {*lib.get(), *obj.get()};  // arguments in reverse order
    DISPPARAMS params{args, nullptr, 2, 0};
    Variant result;
    object->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, result.get(), nullptr, nullptr);
    benchmark::DoNotOptimize(result.get()->bstrVal);
  }
}

// The call by name, and with `with_xml` also the outgoing bag's XML as invoke answers it.
void by_name(benchmark::State& state, bool with_xml) {
  auto registry = std::make_shared<rt::ClassRegistry>();
  registry->add(quorin::uof_gen::static_class());
  registry->add(quorin::nv_array_assoc::static_class());
  auto session = std::make_shared<rt::Session>(registry, quorin::system_library_list());
  const rt::Value in = rt::Value::object(session->make<quorin::nv_array_assoc>());
  auto bag = session->make<quorin::nv_array_assoc>();
  const rt::Value out = rt::Value::object(bag);
  for (auto _ : state) {
    rt::ObjectRef function = session->create("uof_gen");
    function->invoke("invoke", {in, out});
    benchmark::DoNotOptimize(function.get());
    if (with_xml) {
      std::string xml = bag->to_xml();
      benchmark::DoNotOptimize(xml.data());
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A drive of its own with the component library registered in it.
  const fs::path drive = fs::temp_directory_path() / ("quorin-bench-invoke-" + std::to_string(::getpid()));
  fs::create_directories(drive);
  ::setenv("QUORIN_DRIVE", drive.c_str(), 1);
  std::ostringstream out, err;
  if (quorin::comhost::run({"register", QUORIN_ORVEX_MODULE}, out, err) != 0) {
    fprintf(stderr, "register: %s\n", err.str().c_str());
    return 1;
  }
  benchmark::RegisterBenchmark("invoke/automation_invoke", through_automation)->Repetitions(5);
  benchmark::RegisterBenchmark("invoke/by_name", [](benchmark::State& s) { by_name(s, false); })->Repetitions(5);
  benchmark::RegisterBenchmark("invoke/by_name_and_xml", [](benchmark::State& s) { by_name(s, true); })->Repetitions(5);
  benchmark::Initialize(&argc, argv);
  quorin::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Against the bare call by name, and against the call by name plus the outgoing bag's XML
  // (the DataStore export of the answer), which leaves the wrapper's own share.
  reporter.add_ratio("invoke through the automation surface", "invoke/automation_invoke", "invoke/by_name", 40);
  reporter.add_ratio("the same against call by name and the bag's XML", "invoke/automation_invoke",
                     "invoke/by_name_and_xml", 2);
  reporter.print_summary();
  benchmark::Shutdown();
  fs::remove_all(drive);
  return 0;
}
