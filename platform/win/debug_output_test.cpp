// Tests of the debug channel: capture, destinations, the ANSI code page on the way.
#include "platform/win/debug_output.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/win/temp_folder_test.h"

using namespace platform::win;
using platform::win::testing::read_bytes;
using platform::win::testing::TempFolder;

namespace {

TEST(DebugOutput, CaptureTakesWholeLinesThroughTheAnsiCodePage) {
  DebugCapture cap;
  output_debug_string("==== MESSAGEBOX ====");
  output_debug_string("[pref]\tAção € 日本\r\n");
  output_debug_string("");
  EXPECT_EQ(cap.lines(),
            (std::vector<std::string>{"==== MESSAGEBOX ====", "[pref]\tAção € ??", ""}));
}

TEST(DebugOutput, NestedCapturesAndThreads) {
  DebugCapture outer;
  {
    DebugCapture inner;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([] {
        for (int i = 0; i < 50; ++i) output_debug_string("x");
      });
    for (auto& th : threads) th.join();
    EXPECT_EQ(inner.lines().size(), 200u);
  }
  output_debug_string("after");
  EXPECT_EQ(outer.lines(), std::vector<std::string>{"after"});
}

TEST(DebugOutput, DestinationFromTheEnvironment) {
  TempFolder tmp;
  auto file = tmp.path() / "debug.log";
  configure_debug_output(FixedEnvironment({{"QUORIN_DEBUG_OUTPUT", file.string()}}));
  output_debug_string("one");
  output_debug_string("two\n");
  EXPECT_EQ(read_bytes(file), "one\ntwo\n");
  configure_debug_output(FixedEnvironment());
  output_debug_string("discarded");
  EXPECT_EQ(read_bytes(file), "one\ntwo\n");
  configure_debug_output(FixedEnvironment({{"QUORIN_DEBUG_OUTPUT", "stderr"}}));
  ::testing::internal::CaptureStderr();
  output_debug_string("to stderr");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "to stderr\n");
  configure_debug_output(FixedEnvironment());
}

}  // namespace
