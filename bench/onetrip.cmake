# The Web DataWindow server's one trip: onetripex of 500 rows through ucom_remote_datawindow
# against the engine's retrieve plus DataWindow.Data.HTML alone (included by bench/CMakeLists.txt).
add_executable(bench_onetrip ${CMAKE_CURRENT_LIST_DIR}/onetrip_bench.cpp)
target_link_libraries(bench_onetrip PRIVATE quorin_component quorin_objects benchmark::benchmark Threads::Threads)
