add_suite_test(engine_fault_matrix_test LABEL e2e TIMEOUT 60
  SOURCES capform_engine_fault_matrix_test.cpp
  LIBS capform_engine scanner_sim)
