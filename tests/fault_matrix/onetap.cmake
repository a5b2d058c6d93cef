add_suite_test(onetap_fault_matrix_test LABEL e2e TIMEOUT 60
  SOURCES onetap_fault_matrix_test.cpp
  LIBS onetap_core scanner_sim)
