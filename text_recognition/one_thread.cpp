#include "text_recognition/one_thread.h"

#include <omp.h>

namespace text_recognition {

void KeepRecognitionToOneThread() {
  // OMP_THREAD_LIMIT would do, but the OpenMP runtime reads it when it is loaded, before main;
  // setting it from the program is too late. No active parallel level at all has the same effect.
  omp_set_max_active_levels(0);
}

}  // namespace text_recognition
