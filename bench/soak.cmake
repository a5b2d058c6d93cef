# soak: the no-loss soak of Capform's, Onetap's and trevalon-scan's jobs against random faults (minutes; not CI).
add_executable(soak
  ${CMAKE_CURRENT_LIST_DIR}/soak_audit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/soak_capform.cpp
  ${CMAKE_CURRENT_LIST_DIR}/soak_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/soak_onetap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/soak_run.cpp
  ${CMAKE_CURRENT_LIST_DIR}/soak_trevalon_scan.cpp)
target_link_libraries(soak PRIVATE scan_engine onetap_core scanner_sim session_notes)
target_compile_definitions(soak PRIVATE TREVALON_SCAN_PATH="$<TARGET_FILE:trevalon-scan>")
add_dependencies(soak trevalon-scan)
