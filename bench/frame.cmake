# The member-call benchmark: a late-bound call through the COM object against the direct C++ call
# (included by bench/CMakeLists.txt).
add_executable(bench_frame ${CMAKE_CURRENT_LIST_DIR}/frame_bench.cpp ${PROJECT_SOURCE_DIR}/frame/testing/probe_classes.cpp
               ${PROJECT_SOURCE_DIR}/frame/testing/probe_members.cpp)
target_link_libraries(bench_frame PRIVATE quorin_frame benchmark::benchmark Threads::Threads)
