# The invocation benchmark: invoke of a trivial function through the automation surface against
# the same function created and called by name inside the runtime (included by bench/CMakeLists.txt).
add_executable(bench_invoke ${CMAKE_CURRENT_LIST_DIR}/invoke_bench.cpp)
target_link_libraries(bench_invoke PRIVATE quorin_comhost quorin_invoke benchmark::benchmark Threads::Threads)
add_dependencies(bench_invoke OrvexCom11)
target_compile_definitions(bench_invoke PRIVATE QUORIN_ORVEX_MODULE="$<TARGET_FILE:OrvexCom11>")
