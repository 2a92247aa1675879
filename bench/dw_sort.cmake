# DataStore Sort on two keys at 10k to 3M rows, against std::stable_sort of plain structs in the
# same order (included by bench/CMakeLists.txt).
add_executable(bench_dw_sort ${CMAKE_CURRENT_LIST_DIR}/dw_sort_bench.cpp)
target_link_libraries(bench_dw_sort PRIVATE quorin_dw benchmark::benchmark Threads::Threads)
