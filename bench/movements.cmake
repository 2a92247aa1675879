# Billing movements: uof_processar_pre_fatura of 10,000 items and an RN receipt over a processed
# note of 10,000 items, each against the same SQL run by hand on the same SQLite file (included by
# bench/CMakeLists.txt).
add_executable(bench_movements ${CMAKE_CURRENT_LIST_DIR}/movements_bench.cpp)
target_link_libraries(bench_movements PRIVATE quorin_cashdesk quorin_schema quorin_objects benchmark::benchmark
                      Threads::Threads)
