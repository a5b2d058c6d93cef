# capform_ui: Capform's frame, notebook and tabs. Capform: the program.
add_library(capform_ui STATIC
  ${CMAKE_CURRENT_LIST_DIR}/app_globals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/status_after_scan.cpp
  ${CMAKE_CURRENT_LIST_DIR}/temp_folder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/image_presenter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tab_scan_panel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tab_settings_panel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tab_log_panel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tab_about_panel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app_notebook.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app_frame.cpp)
target_include_directories(capform_ui PUBLIC ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(capform_ui PUBLIC ${wxWidgets_DEFINITIONS})
target_compile_options(capform_ui PUBLIC ${wxWidgets_CXX_FLAGS})
target_link_libraries(capform_ui PUBLIC
  capform_engine capform_settings scanner_capabilities scanner_api ui_support platform_support
  ${wxWidgets_LIBRARIES} Threads::Threads)

add_executable(Capform ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(Capform PRIVATE capform_ui)
