# The Web DataWindow's HTML generation: DataWindow.Data.HTML of a 500-row page of ten columns
# against writing the same values into a string with a plain loop (included by
# bench/CMakeLists.txt).
add_executable(bench_dw_html ${CMAKE_CURRENT_LIST_DIR}/dw_html_bench.cpp)
target_link_libraries(bench_dw_html PRIVATE quorin_dw benchmark::benchmark Threads::Threads)
