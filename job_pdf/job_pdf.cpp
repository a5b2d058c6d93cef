#include "job_pdf/job_pdf.h"

#include <filesystem>
#include <system_error>

#include "job_pdf/checked_file.h"
#include "job_pdf/job_document.h"
#include "job_pdf/page_kind.h"

namespace job_pdf {

PdfResult WriteJobPdf(const std::vector<std::string>& pageFiles, const std::string& pdfPath, int scanDpi) {
  JobPdfOptions options;
  options.scanDpi = scanDpi;
  return WriteJobPdf(pageFiles, pdfPath, options);
}

PdfResult WriteJobPdf(const std::vector<std::string>& pageFiles, const std::string& pdfPath,
                      const JobPdfOptions& options) {
  PdfResult result;
  const std::string partPath = pdfPath + ".part";
  bool partMade = false;
  // Nothing stands under the PDF's name: the part file (only one of our own) goes.
  const auto notWritten = [&](std::string error) {
    std::error_code ec;
    if (partMade) std::filesystem::remove(partPath, ec);
    result.pagesWritten = 0;
    result.pagesWithText = 0;
    result.error = std::move(error);
    return result;
  };
  try {
    JobDocument document(options.scanDpi, std::filesystem::path(pdfPath).parent_path().string(), options.pageText);
    for (std::size_t i = 0; i < pageFiles.size(); ++i) {
      const std::string& path = pageFiles[i];
      std::string error;
      std::size_t added = 0;
      switch (DetectPageKind(path, error)) {
        case PageKind::Jpeg: added = document.AddJpeg(i, path, error); break;
        case PageKind::Tiff: added = document.AddTiff(i, path, error); break;
        case PageKind::Pdf: added = document.AddPdf(i, path, error); break;
        case PageKind::Unknown: break;
      }
      if (added == 0) result.leftOut.push_back(path + ": " + error);
      result.pagesWritten += added;
    }
    if (result.pagesWritten == 0) {
      result.error = pageFiles.empty() ? "no page files" : "no page file could be read";
      return result;
    }
    CheckedFile part = CheckedFile::Create(partPath);
    partMade = true;  // only a part file of our own is ever removed
    document.Write(part);
    part.Sync();
    part.Close();
    result.pagesWithText = document.PagesWithText();
  } catch (const std::exception& e) {
    return notWritten(e.what());
  }
  if (options.cancel && options.cancel()) {
    result.cancelled = true;
    return notWritten("");
  }
  std::string error;
  if (!RenameDurably(partPath, pdfPath, error)) return notWritten(error);
  result.written = true;
  return result;
}

}  // namespace job_pdf
