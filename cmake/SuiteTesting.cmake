# add_suite_test(<target> LABEL unit|gui|e2e SOURCES ... LIBS ...)
# One GoogleTest binary; every test in it becomes a CTest test with the label.
# Binaries that link gui_test_support run each test under a private Xvfb server
# (scripts/with-xvfb), also when their label is e2e.
find_package(GTest REQUIRED)
include(GoogleTest)

# Builds every test binary labelled unit or e2e and nothing else: the sanitizer run in
# scripts/test needs only these.
if(NOT TARGET unit_and_e2e_tests)
  add_custom_target(unit_and_e2e_tests)
endif()

function(add_suite_test target)
  cmake_parse_arguments(T "" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${target} ${T_SOURCES})
  target_link_libraries(${target} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock Threads::Threads)
  if(NOT T_LIBS MATCHES "gui_test_support")
    target_link_libraries(${target} PRIVATE GTest::gtest_main)
  endif()
  set(props LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT})
  if(T_LABEL STREQUAL "unit" OR T_LABEL STREQUAL "e2e")
    add_dependencies(unit_and_e2e_tests ${target})
  endif()
  # Anything that opens windows gets its own display, whatever its label.
  if(T_LABEL STREQUAL "gui" OR T_LIBS MATCHES "gui_test_support")
    set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/scripts/with-xvfb")
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ${props})
endfunction()
