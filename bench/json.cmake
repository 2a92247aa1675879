# The JSON encoder and decoder: encoderowarray of 100,000 rows and the parse of its output,
# against nlohmann-json doing the same work on the same data (included by bench/CMakeLists.txt).
# nlohmann-json is used here only, as the reference.
find_package(nlohmann_json 3 QUIET)
if(nlohmann_json_FOUND)
  add_executable(bench_json ${CMAKE_CURRENT_LIST_DIR}/json_bench.cpp)
  target_link_libraries(bench_json PRIVATE quorin_messages nlohmann_json::nlohmann_json benchmark::benchmark
                        Threads::Threads)
else()
  message(STATUS "bench_json: nlohmann-json not found, benchmark not built")
endif()
