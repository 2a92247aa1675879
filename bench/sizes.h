// The row counts the data benchmarks run at (10k, 100k, 1M rows, so that growth shows), the
// names of a benchmark at one size, the ratio of two benchmarks at every size, and the heap bytes
// in use (for the bytes-held-per-row benchmarks). Only for benchmarks; the reporter itself is in
// ratio_reporter.h.
#pragma once

#include <malloc.h>

#include <cstddef>
#include <cstdio>
#include <string>

#include "bench/ratio_reporter.h"

namespace quorin::bench {

inline constexpr long kSizes[] = {10000, 100000, 1000000};

// "name/rows": the name a benchmark is registered under for one size.
inline std::string sized(const std::string& name, long rows) {
  return name + "/" + std::to_string(rows);
}

// Repetitions per size: fewer at 1M rows, so that the whole run stays short.
inline int repetitions_for(long rows) { return rows >= 1000000 ? 3 : 5; }

// Prints the ratio a / b at every size both ran at, with the target.
inline void print_sized_ratios(const RatioReporter& reporter, const std::string& a,
                               const std::string& b, double target) {
  for (long rows : kSizes) reporter.print_ratio(sized(a, rows), sized(b, rows), target);
}

// Bytes the allocator has handed out and not taken back (from its heap and in blocks of their
// own, which large buffers get).
inline std::size_t heap_in_use() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// Prints "bytes held per row" of a measured side against the payload, with the target.
inline void print_memory_ratio(const char* what, long rows, double held_per_row,
                               double payload_per_row, double target) {
  std::printf("memory %s at %ld rows: %.0f B held per row for %.0f B of payload = %.2fx "
              "(target <= %.2fx)\n",
              what, rows, held_per_row, payload_per_row, held_per_row / payload_per_row, target);
}

}  // namespace quorin::bench
