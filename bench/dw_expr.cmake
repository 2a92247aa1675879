# DataStore Filter and Find by an expression at 10k, 100k and 1M rows, against plain C++ loops
# over the same rows (included by bench/CMakeLists.txt).
add_executable(bench_dw_filter ${CMAKE_CURRENT_LIST_DIR}/dw_filter_bench.cpp)
target_link_libraries(bench_dw_filter PRIVATE quorin_dw benchmark::benchmark Threads::Threads)
