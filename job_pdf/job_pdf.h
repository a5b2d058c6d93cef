#pragma once
// One PDF from the ordered page files of a scan job. No toolkit and no scanner protocol here:
// page files in, one document out.
#include <cstddef>
#include <string>
#include <vector>

namespace job_pdf {

struct PdfResult {
  bool written = false;                 // the PDF is complete under its final name
  std::string error;                    // why not, when !written
  std::vector<std::string> leftOut;     // page files that could not be read, "PATH: reason" each
  std::size_t pagesWritten = 0;         // pages of the PDF (a multi-page TIFF or PDF file gives several)
};

// Ordered page files in (JPEG embedded byte for byte, TIFF decoded and stored losslessly with Flate, PDF pages
// copied whole); page size from the image's own resolution, else scanDpi, else 300 dpi. Writes pdfPath + ".part"
// and renames it when complete. Writes nothing when no page could be read.
PdfResult WriteJobPdf(const std::vector<std::string>& pageFiles, const std::string& pdfPath, int scanDpi = 0);

}  // namespace job_pdf
