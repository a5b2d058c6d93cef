# capform_engine: Capform's scan engine, without wxWidgets.
add_library(capform_engine STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/scan_engine.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/scan_status_fields.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/engine_thread_registry.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/job_ledger.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/download_pool.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/part_file_names.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/page_files.cpp)
target_link_libraries(capform_engine PUBLIC scanner_api Threads::Threads)
