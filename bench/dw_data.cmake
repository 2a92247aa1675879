# The DataStore's retrieval and update benchmark: Retrieve of 100,000 rows of five columns against
# the plain transaction loop over the same query, and Update of 10,000 modified rows against the
# same statements run by hand (included by bench/CMakeLists.txt).
add_executable(bench_dw_data ${CMAKE_CURRENT_LIST_DIR}/dw_data_bench.cpp)
target_link_libraries(bench_dw_data PRIVATE quorin_dw benchmark::benchmark Threads::Threads)
target_link_libraries(bench_dw_data PRIVATE SQLite::SQLite3)
