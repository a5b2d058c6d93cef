# bench_thumbnail_speed: a thumbnail of a 300 dpi A4 JPEG page by scaled decoding against wxImage's
# full decode and rescale. bench_pages_tab_job: a 2,000-page job through Capform's window under
# Xvfb with and without the Pages tab: the UI thread's longest stall, memory, time beyond scanning.
add_executable(bench_thumbnail_speed ${CMAKE_CURRENT_LIST_DIR}/thumbnail_speed.cpp)
target_include_directories(bench_thumbnail_speed PRIVATE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(bench_thumbnail_speed PRIVATE ${wxWidgets_DEFINITIONS})
target_compile_options(bench_thumbnail_speed PRIVATE ${wxWidgets_CXX_FLAGS})
target_link_libraries(bench_thumbnail_speed PRIVATE bench_process page_thumbnails PkgConfig::TURBOJPEG ${wxWidgets_LIBRARIES})
add_executable(bench_pages_tab_job ${CMAKE_CURRENT_LIST_DIR}/pages_tab_job.cpp)
target_link_libraries(bench_pages_tab_job PRIVATE capform_ui bench_process)
target_compile_definitions(bench_pages_tab_job PRIVATE SCANNER_SIM_PATH="$<TARGET_FILE:scanner-sim>")
add_dependencies(bench_pages_tab_job scanner-sim)
