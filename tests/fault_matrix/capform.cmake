# Capform against every fault kind: the scan engine's jobs without a display.
add_suite_test(capform_engine_fault_matrix_test LABEL e2e TIMEOUT 60
  SOURCES capform_engine_fault_matrix_test.cpp
  LIBS scan_engine scanner_sim)

# Requests outside a job (connect, the log tab's buttons, manual mode) need the window.
add_suite_test(capform_window_fault_matrix_test LABEL e2e TIMEOUT 90
  SOURCES capform_window_fault_matrix_test.cpp
  LIBS capform_ui scanner_sim gui_test_support)
