# Billing notes: uof_processar_nf of a 10,000-item note against the same SQL run by hand on the
# same SQLite file (included by bench/CMakeLists.txt).
add_executable(bench_notes ${CMAKE_CURRENT_LIST_DIR}/notes_bench.cpp)
target_link_libraries(bench_notes PRIVATE quorin_cashdesk quorin_schema quorin_objects benchmark::benchmark
                      Threads::Threads)
