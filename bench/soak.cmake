# soak: the no-loss soak of Capform's and Onetap's jobs against random faults (minutes; not CI).
add_executable(soak
  ${CMAKE_CURRENT_LIST_DIR}/soak_audit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/soak_capform.cpp
  ${CMAKE_CURRENT_LIST_DIR}/soak_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/soak_onetap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/soak_run.cpp)
target_link_libraries(soak PRIVATE scan_engine onetap_core scanner_sim)
