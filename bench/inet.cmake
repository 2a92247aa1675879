# The network client: 2,000 small GETs and 20 downloads of 8 MiB through u_nv_inet against plain
# libcurl with the same options, on a loopback server of its own (included by
# bench/CMakeLists.txt).
add_executable(bench_inet ${CMAKE_CURRENT_LIST_DIR}/inet_bench.cpp)
target_link_libraries(bench_inet PRIVATE quorin_winsvc benchmark::benchmark Threads::Threads)
target_compile_definitions(bench_inet PRIVATE QUORIN_SOURCE_DIR_DEFAULT="${PROJECT_SOURCE_DIR}")
