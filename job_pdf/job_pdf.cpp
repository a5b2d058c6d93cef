#include "job_pdf/job_pdf.h"

#include <filesystem>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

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
  // Claimed exclusively: no other writer, in this process or another, shares it, and only it is
  // ever removed. It goes with this object unless committed.
  durable_files::PartFile part;
  // Nothing under any final name has changed.
  const auto notWritten = [&](std::string error) {
    part.Discard();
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
    if (options.requiredPages != 0 && result.pagesWritten != options.requiredPages) {
      result.wrongPageCount = true;
      return notWritten("would hold " + std::to_string(result.pagesWritten) + " of " +
                        std::to_string(options.requiredPages) + " pages");
    }
    part = durable_files::PartFile::Claim(pdfPath);
    if (!part.IsOpen()) throw WriteError(part.Error());
    CheckedFile file(part.Descriptor(), part.Path(), false);
    document.Write(file);
    result.pagesWithText = document.PagesWithText();
  } catch (const std::exception& e) {
    return notWritten(e.what());
  }
  if (options.cancel && options.cancel()) {
    result.cancelled = true;
    return notWritten("");
  }
  const durable_files::Placement placed = part.Commit(options.ifTaken);
  if (placed.path.empty()) return notWritten(placed.error);
  // A folder that cannot be synced only leaves the new name at risk from a crash: the PDF is
  // complete under its name, which is no reason to take it away again.
  result.path = placed.path;
  result.written = true;
  return result;
}

std::size_t CountPdfPages(const std::string& path, std::string& error) {
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(path.c_str());
    return QPDFPageDocumentHelper(pdf).getAllPages().size();
  } catch (const std::exception& e) {
    error = e.what();
    return 0;
  }
}

}  // namespace job_pdf
