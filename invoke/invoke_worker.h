// The worker program of asynchronous invocation, as a function the program's main calls: it
// takes the application word and the exchange file's path, reads and removes the exchange file,
// sets up the run context (u_nv_app) from its reserved items, connects the session's sqlca from
// the settings, runs the named function and leaves its outcome in the progress file whose name
// it derives from the exchange file's (progress_file_name). The exit status tells a supervisor
// how the run ended. Not the page side (ucom_invoke_function.invoke_async).
#pragma once

#include <string>
#include <vector>

namespace quorin {

// Exit statuses of the worker program.
inline constexpr int worker_finished = 0;      // the function ran; progress "status" is "0"
inline constexpr int worker_failed = 1;        // the function (or its setup) failed; "status" "-1"
inline constexpr int worker_bad_request = 2;   // bad command line, or no usable exchange file
inline constexpr int worker_write_failed = 3;  // the progress file could not be written

// `args` without the program's own name: the application word and the exchange file's path.
int run_invoke_worker(const std::vector<std::string>& args);

}  // namespace quorin
