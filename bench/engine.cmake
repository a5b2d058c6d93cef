# bench_engine_job: a long job of large pages; time beyond the scan, and peak memory.
add_executable(bench_engine_job ${CMAKE_CURRENT_LIST_DIR}/engine_job.cpp)
target_link_libraries(bench_engine_job PRIVATE capform_engine scanner_sim)
