# bench_capabilities: control derivation and saved-value validation of generated documents.
add_executable(bench_capabilities ${CMAKE_CURRENT_LIST_DIR}/capabilities_bench.cpp)
target_link_libraries(bench_capabilities PRIVATE scanner_capabilities)
