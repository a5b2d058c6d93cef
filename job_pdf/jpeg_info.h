#pragma once
// What a PDF needs to know about a JPEG file to embed it unchanged, read from its markers
// without decoding a single pixel.
#include <cstdint>
#include <string>

namespace job_pdf {

struct JpegInfo {
  int width = 0;
  int height = 0;
  int components = 0;        // 1 grey, 3 colour, 4 CMYK
  int bitsPerComponent = 0;  // always 8 for the codings PDF readers take
  bool adobeMarker = false;  // Adobe's APP14: CMYK samples are stored inverted
  double dpiX = 0;           // from the JFIF density; 0 when the file gives none
  double dpiY = 0;
  std::uint64_t fileSize = 0;
};

// False with `error` set when the file is no whole JPEG a PDF reader can show.
bool ReadJpegInfo(const std::string& path, JpegInfo& info, std::string& error);

}  // namespace job_pdf
