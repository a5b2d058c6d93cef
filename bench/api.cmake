# bench_api_rest_vs_curl: the request layer against a bare libcurl loop on the same status requests.
add_executable(bench_api_rest_vs_curl ${CMAKE_CURRENT_LIST_DIR}/api_rest_vs_curl.cpp)
target_link_libraries(bench_api_rest_vs_curl PRIVATE scanner_api scanner_sim)
