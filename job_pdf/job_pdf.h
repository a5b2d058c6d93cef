#pragma once
// One PDF from the ordered page files of a scan job. No toolkit and no scanner protocol here:
// page files in, one document out.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "durable_files/part_file.h"
#include "job_pdf/page_text.h"

namespace job_pdf {

struct PdfResult {
  bool written = false;                 // the PDF is complete under its final name
  std::string path;                     // that name (the next free one when the name was taken and kept); "" when !written
  std::string error;                    // why not, when !written
  std::vector<std::string> leftOut;     // page files that could not be read, "PATH: reason" each
  std::size_t pagesWritten = 0;         // pages of the PDF (a multi-page TIFF or PDF file gives several)
  std::size_t pagesWithText = 0;        // pages given an invisible text layer
  bool cancelled = false;               // the cancel check said so; nothing renamed into place
  bool wrongPageCount = false;          // not the required page count; nothing written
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
  // A file already under the PDF's name: replaced, or kept (the PDF then takes the first free
  // name of NAME-2.pdf, NAME-3.pdf ...).
  durable_files::IfTaken ifTaken = durable_files::IfTaken::Replace;
  // Not 0: a PDF of any other page count is not put in place (the result says why).
  std::size_t requiredPages = 0;
};

// Ordered page files in (JPEG embedded byte for byte, TIFF decoded and stored losslessly with Flate, PDF pages
// copied whole); page size from the image's own resolution, else scanDpi, else 300 dpi. Writes a part file of its
// own beside pdfPath (no other writer shares it), and syncs it and renames it when complete; the page files are
// never changed. Writes nothing when no page could be read, and renames nothing when any write fails.
PdfResult WriteJobPdf(const std::vector<std::string>& pageFiles, const std::string& pdfPath, int scanDpi = 0);

// The same with each page's recognised words as an invisible text layer over it.
PdfResult WriteJobPdf(const std::vector<std::string>& pageFiles, const std::string& pdfPath,
                      const JobPdfOptions& options);

// The number of pages of a PDF file; 0 with `error` set when it cannot be read.
std::size_t CountPdfPages(const std::string& path, std::string& error);

}  // namespace job_pdf
