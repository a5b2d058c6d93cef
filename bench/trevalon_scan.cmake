# bench_trevalon_scan_job: trevalon-scan's whole job side by side with Capform's engine and a
# plain sequential libcurl loop over the same pages; time beyond scanning and peak memory.
add_executable(bench_trevalon_scan_job ${CMAKE_CURRENT_LIST_DIR}/trevalon_scan_job.cpp)
target_link_libraries(bench_trevalon_scan_job PRIVATE bench_process scan_engine CURL::libcurl nlohmann_json::nlohmann_json)
target_compile_definitions(bench_trevalon_scan_job PRIVATE
  SCANNER_SIM_PATH="$<TARGET_FILE:scanner-sim>"
  TREVALON_SCAN_PATH="$<TARGET_FILE:trevalon-scan>")
add_dependencies(bench_trevalon_scan_job scanner-sim trevalon-scan)
