# bench_engine_job: Capform's engine job, Onetap's job and a plain sequential libcurl loop over
# the same pages, each against scanner-sim run as its own process; time beyond the scan, and
# peak memory above idle.
add_executable(bench_engine_job ${CMAKE_CURRENT_LIST_DIR}/engine_job.cpp)
target_link_libraries(bench_engine_job PRIVATE bench_process scan_engine onetap_core CURL::libcurl)
target_compile_definitions(bench_engine_job PRIVATE SCANNER_SIM_PATH="$<TARGET_FILE:scanner-sim>")
add_dependencies(bench_engine_job scanner-sim)
