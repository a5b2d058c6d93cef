# capform_settings: Capform's "settings.json" reader and writer, without wxWidgets, so that
# the command-line scanner can replay a configuration chosen in Capform's window.
add_library(capform_settings STATIC
  ${CMAKE_CURRENT_LIST_DIR}/settings_file.cpp)
target_link_libraries(capform_settings PUBLIC scanner_api)
