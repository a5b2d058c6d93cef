# The job and the panel's buttons, without a display.
add_suite_test(onetap_fault_matrix_test LABEL e2e TIMEOUT 60
  SOURCES onetap_fault_matrix_test.cpp
  LIBS onetap_core scanner_sim)
# The address check's setup of the controls, in the window.
add_suite_test(onetap_setup_fault_matrix_test LABEL e2e TIMEOUT 60
  SOURCES onetap_setup_fault_matrix_test.cpp
  LIBS onetap_ui scanner_sim gui_test_support)
