# The cash desk: uof_processar_smm linking 10,000 items of one payment against the same statements
# run by hand on the same SQLite file (included by bench/CMakeLists.txt).
add_executable(bench_caixa ${CMAKE_CURRENT_LIST_DIR}/caixa_bench.cpp)
target_link_libraries(bench_caixa PRIVATE quorin_cashdesk quorin_schema quorin_objects benchmark::benchmark
                      Threads::Threads)
