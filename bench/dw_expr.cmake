# DataStore Filter and Find of 100,000 rows by an expression, against a plain C++ loop over the
# same rows (included by bench/CMakeLists.txt).
add_executable(bench_dw_filter ${CMAKE_CURRENT_LIST_DIR}/dw_filter_bench.cpp)
target_link_libraries(bench_dw_filter PRIVATE quorin_dw benchmark::benchmark Threads::Threads)
