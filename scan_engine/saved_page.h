#pragma once
// What a job has put on disk so far, as others (the window, the job PDF, the command line) see it.
#include <cstdint>
#include <string>

namespace scan_engine {

// One page whose file is complete under its final name.
struct SavedPage {
  long long imageNumber = 0;
  std::string path;
  std::uintmax_t bytes = 0;
  std::string metadataPath;  // its metadata file once saved; "" before that or without one
};

struct JobProgress {
  long long scanned = 0;     // NumImagesScanned of the newest status
  long long saved = 0;       // pages of this job saved to disk
  std::uintmax_t bytes = 0;  // their bytes
  long long pending = 0;     // pages the scanner reported that are neither saved nor given up yet
};

}  // namespace scan_engine
