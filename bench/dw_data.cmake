# The DataStore's retrieval and update benchmark: Retrieve of 10k, 100k and 1M rows of five
# columns against a plain sqlite3_step loop into structs, the bytes held per row, Retrieve + Filter
# + Sort against plain C++, and Update of 10,000 modified rows against the same statements run by
# hand (included by bench/CMakeLists.txt).
add_executable(bench_dw_data ${CMAKE_CURRENT_LIST_DIR}/dw_data_bench.cpp)
target_link_libraries(bench_dw_data PRIVATE quorin_dw benchmark::benchmark Threads::Threads)
target_link_libraries(bench_dw_data PRIVATE SQLite::SQLite3)
