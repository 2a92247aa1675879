# The message list ucom_msg with 10,000 messages: XML and JSON out and back, against a plain
# writer, a plain libxml2 walk and nlohmann-json on the same document (included by
# bench/CMakeLists.txt). nlohmann-json is used here only, as the reference.
find_package(nlohmann_json 3 QUIET)
if(nlohmann_json_FOUND)
  add_executable(bench_msg ${CMAKE_CURRENT_LIST_DIR}/msg_bench.cpp)
  target_link_libraries(bench_msg PRIVATE quorin_messages quorin_dw nlohmann_json::nlohmann_json
                        benchmark::benchmark Threads::Threads)
else()
  message(STATUS "bench_msg: nlohmann-json not found, benchmark not built")
endif()
