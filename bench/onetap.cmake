# bench_onetap_job: Onetap's job of many large pages against scanner-sim run as its own process;
# time beyond the scan, and peak memory above idle for two page sizes.
add_executable(bench_onetap_job ${CMAKE_CURRENT_LIST_DIR}/onetap_job.cpp)
target_link_libraries(bench_onetap_job PRIVATE onetap_core bench_process)
target_compile_definitions(bench_onetap_job PRIVATE SCANNER_SIM_PATH="$<TARGET_FILE:scanner-sim>")
add_dependencies(bench_onetap_job scanner-sim)
