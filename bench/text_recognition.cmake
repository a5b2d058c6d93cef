# bench_text_recognition: 50 simulator text pages at 300 dpi recognised as one job and written as
# a searchable PDF, against the tesseract command run once per page one after another; word
# accuracy and peak memory.
add_executable(bench_text_recognition ${CMAKE_CURRENT_LIST_DIR}/text_recognition_job.cpp)
target_link_libraries(bench_text_recognition PRIVATE text_recognition scanner_sim bench_process)
