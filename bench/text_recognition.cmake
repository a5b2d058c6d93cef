# bench_text_recognition: 50 simulator text pages at 300 dpi recognised as one job and written as
# a searchable PDF, against the tesseract command run once per page one after another; word
# accuracy and peak memory.
add_executable(bench_text_recognition ${CMAKE_CURRENT_LIST_DIR}/text_recognition_job.cpp)
target_link_libraries(bench_text_recognition PRIVATE text_recognition scanner_sim bench_process)
# With the job PDF writer that takes text (see text_recognition/CMakeLists.txt), the job's time
# includes writing the searchable PDF.
if(TEXT_RECOGNITION_WRITER_TAKES_TEXT)
  target_compile_definitions(bench_text_recognition PRIVATE BENCH_WRITER_TAKES_TEXT)
endif()
