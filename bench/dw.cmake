# DataWindow engine benchmarks (included by bench/CMakeLists.txt).
# Reading the largest DataWindow source of the shared corpus (a synthetic source of the same
# shape when the corpus is absent), per byte, against a plain byte loop over the same text.
add_executable(bench_dw_syntax ${CMAKE_CURRENT_LIST_DIR}/dw_syntax_bench.cpp)
target_link_libraries(bench_dw_syntax PRIVATE quorin_dw benchmark::benchmark Threads::Threads)
target_compile_definitions(bench_dw_syntax PRIVATE QUORIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
