# The database-layer benchmark: reading rows through the transaction object against the plain
# sqlite3_step loop over the same query (included by bench/CMakeLists.txt).
add_executable(bench_db ${CMAKE_CURRENT_LIST_DIR}/db_bench.cpp)
target_link_libraries(bench_db PRIVATE quorin_db benchmark::benchmark Threads::Threads)
