# bench_job_pdf: one PDF from 200 JPEG pages of 1 MiB against a plain copy of the same bytes into
# one file; time, processor time, peak memory above idle, size against the pages.
add_executable(bench_job_pdf ${CMAKE_CURRENT_LIST_DIR}/job_pdf_assembly.cpp)
target_link_libraries(bench_job_pdf PRIVATE job_pdf scanner_sim bench_process)
