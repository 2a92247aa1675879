# A 1,000-row report to PDF through print_gs (layout, PostScript, Ghostscript) against Ghostscript
# alone on the same PostScript (included by bench/CMakeLists.txt).
add_executable(bench_print ${CMAKE_CURRENT_LIST_DIR}/print_bench.cpp)
target_link_libraries(bench_print PRIVATE quorin_printing quorin_objects benchmark::benchmark Threads::Threads)
