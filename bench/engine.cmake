# bench_engine_job: a long job of large pages against scanner-sim run as its own process;
# time beyond the scan, and peak memory.
add_executable(bench_engine_job ${CMAKE_CURRENT_LIST_DIR}/engine_job.cpp)
target_link_libraries(bench_engine_job PRIVATE capform_engine)
target_compile_definitions(bench_engine_job PRIVATE SCANNER_SIM_PATH="$<TARGET_FILE:scanner-sim>")
add_dependencies(bench_engine_job scanner-sim)
