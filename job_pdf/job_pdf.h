#pragma once
// One PDF from the ordered page files of a scan job. No toolkit and no scanner protocol here:
// page files in, one document out.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "job_pdf/page_text.h"

namespace job_pdf {

struct PdfResult {
  bool written = false;                 // the PDF is complete under its final name
  std::string error;                    // why not, when !written
  std::vector<std::string> leftOut;     // page files that could not be read, "PATH: reason" each
  std::size_t pagesWritten = 0;         // pages of the PDF (a multi-page TIFF or PDF file gives several)
  std::size_t pagesWithText = 0;        // pages given an invisible text layer
  bool cancelled = false;               // the cancel check said so; nothing renamed into place
};

struct JobPdfOptions {
  int scanDpi = 0;  // the page size of images without a resolution of their own; 0: 300 dpi
  // Asked once for each page, in page order, on the writing thread: the words to lay invisibly
  // over it. What it throws stops the writing; nothing is renamed into place and the result
  // says why.
  PageTextSource pageText;
  // Asked once the PDF is complete, before it takes its final name: true leaves what stands
  // under that name as it was.
  std::function<bool()> cancel;
};

// Ordered page files in (JPEG embedded byte for byte, TIFF decoded and stored losslessly with Flate, PDF pages
// copied whole); page size from the image's own resolution, else scanDpi, else 300 dpi. Writes pdfPath + ".part",
// syncs it and renames it when complete; the page files are never changed. Writes nothing when no page could be
// read, and renames nothing when any write fails.
PdfResult WriteJobPdf(const std::vector<std::string>& pageFiles, const std::string& pdfPath, int scanDpi = 0);

// The same with each page's recognised words as an invisible text layer over it.
PdfResult WriteJobPdf(const std::vector<std::string>& pageFiles, const std::string& pdfPath,
                      const JobPdfOptions& options);

}  // namespace job_pdf
