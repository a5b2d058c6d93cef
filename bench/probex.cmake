# bench_probex_image_memory: Probex's "Get 1 Image" streaming a 1 GiB image; peak memory against idle.
# Needs an X server: scripts/with-xvfb build/bench/bench_probex_image_memory
add_executable(bench_probex_image_memory ${CMAKE_CURRENT_LIST_DIR}/probex_image_memory.cpp)
target_link_libraries(bench_probex_image_memory PRIVATE probex_ui bench_process)
add_dependencies(bench_probex_image_memory scanner-sim)
target_compile_definitions(bench_probex_image_memory PRIVATE SCANNER_SIM_PROGRAM="$<TARGET_FILE:scanner-sim>")
