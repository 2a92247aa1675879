// A late-bound member call through the COM object (IDispatch::Invoke: argument mapping and
// conversion, the method wrapper, the function bound to the DISPID, result conversion) against
// the direct C++ call of the same business function, with one string argument (not all ASCII)
// and a string result. Both sides make their result afresh each iteration and reuse everything
// else (the argument, the object, the session).
#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"
#include "frame/com_object.h"
#include "frame/testing/probe_classes.h"
#include "platform/automation/utf16.h"

namespace {

using namespace platform::automation;
namespace comrt = platform::comrt;
namespace rt = platform::rt;

const comrt::ModuleDescriptor& descriptor() { return quorin::probe::probe_descriptor(); }

void no_lock(int) {}

const std::string text = "Paciente José da Silva";

void late_bound(benchmark::State& state) {
  void* raw = nullptr;
  if (FAILED(quorin::frame::ComObject::create(descriptor(), *descriptor().classes, &no_lock,
                                              quorin::frame::runtime_host(), &raw))) {
    state.SkipWithError("creation failed");
    return;
  }
  ComPtr<IDispatch> object;
  static_cast<IDispatch*>(raw)->QueryInterface(IID_IDispatch, object.out_void());
  const std::u16string name = utf8_to_utf16("of_echo");
  const OLECHAR* names[] = {name.c_str()};
  DISPID id = 0;
  object->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
  Variant arg = Variant::string(text);
  for (auto _ : state) {
    VARIANT args[1] = {*arg.get()};
    DISPPARAMS params{args, nullptr, 1, 0};
    Variant result;
    object->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, result.get(), nullptr, nullptr);
    benchmark::DoNotOptimize(result.get()->bstrVal);
  }
}

void direct(benchmark::State& state) {
  rt::Session session(nullptr);
  auto object = session.make<quorin::probe::probe_component>();
  for (auto _ : state) {
    std::string result = object->of_echo(text);
    benchmark::DoNotOptimize(result.data());
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("frame/late_bound_call", late_bound)->Repetitions(5);
  benchmark::RegisterBenchmark("frame/direct_call", direct)->Repetitions(5);
  std::vector<char*> args = quorin::bench::interleaved(argc, argv);
  int count = static_cast<int>(args.size()) - 1;
  benchmark::Initialize(&count, args.data());
  quorin::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.add_ratio("late-bound call", "frame/late_bound_call", "frame/direct_call", 15);
  reporter.print_summary();
  benchmark::Shutdown();
  return 0;
}
