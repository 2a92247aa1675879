# Modify of a DataStore's object: a long statement of property items on stores of 10k, 100k and
# 1M rows (the time must not follow the rows), and statements of create text(...) items of
# growing length (the time per item must stay flat). Included by bench/CMakeLists.txt.
add_executable(bench_dw_modify ${CMAKE_CURRENT_LIST_DIR}/dw_modify_bench.cpp)
target_link_libraries(bench_dw_modify PRIVATE quorin_dw benchmark::benchmark Threads::Threads)
