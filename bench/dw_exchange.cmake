# The DataStore's data exchange: DataWindow.Data.XML through an export template and ImportString
# of XML and of tab-separated text, 100,000 rows each, against plain loops over the same rows
# (included by bench/CMakeLists.txt).
add_executable(bench_dw_exchange ${CMAKE_CURRENT_LIST_DIR}/dw_exchange_bench.cpp)
target_link_libraries(bench_dw_exchange PRIVATE quorin_dw benchmark::benchmark Threads::Threads)
