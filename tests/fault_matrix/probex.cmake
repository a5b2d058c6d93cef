# Probex's command bench and configuration tab against one staged fault per run.
# The bench's window fixture is shared with Probex's own window tests.
add_suite_test(probex_fault_matrix_test LABEL e2e TIMEOUT 60
  SOURCES probex_fault_matrix_test.cpp
          ${PROJECT_SOURCE_DIR}/tests/probex/bench_fixture.cpp
          ${PROJECT_SOURCE_DIR}/tests/client_common/python_peer.cpp
  LIBS probex_ui scanner_sim gui_test_support)
