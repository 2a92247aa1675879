# The ledger: uof_apura_saldo over 100,000 entries and 10,000 postings with their totals, each
# against the same SQL run by hand on the same SQLite file (included by bench/CMakeLists.txt).
add_executable(bench_cashdesk ${CMAKE_CURRENT_LIST_DIR}/cashdesk_bench.cpp)
target_link_libraries(bench_cashdesk PRIVATE quorin_cashdesk quorin_schema quorin_objects benchmark::benchmark
                      Threads::Threads)
