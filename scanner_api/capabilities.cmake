# scanner_capabilities: key-path lookup, Capform's control derivation, saved-value
# validation and defaults pass, and the configuration text forms. No wxWidgets.
add_library(scanner_capabilities STATIC
  ${CMAKE_CURRENT_LIST_DIR}/capabilities.cpp
  ${CMAKE_CURRENT_LIST_DIR}/capabilities_json_values.cpp
  ${CMAKE_CURRENT_LIST_DIR}/capabilities_derivation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/capabilities_control_values.cpp
  ${CMAKE_CURRENT_LIST_DIR}/capabilities_saved_value_validator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/capabilities_defaults_pass.cpp
  ${CMAKE_CURRENT_LIST_DIR}/capabilities_validation.cpp)
target_link_libraries(scanner_capabilities PUBLIC scanner_api nlohmann_json::nlohmann_json)
