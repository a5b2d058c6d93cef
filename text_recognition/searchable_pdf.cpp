#include "text_recognition/searchable_pdf.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "job_pdf/job_pdf.h"

namespace text_recognition {

namespace {

// The rename reaches the disk only with its folder.
void SyncFolderOf(const std::string& path) {
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (folder.empty()) folder = ".";
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::string RecognitionProgressText(int page, int pages) {
  return "Recognising text: page " + std::to_string(page) + " of " + std::to_string(pages) + "...";
}

SearchablePdfResult MakeSearchablePdf(const std::vector<std::string>& pageFiles, const std::string& pdfPath,
                                      int scanDpi, const std::string& language,
                                      const RecognitionProgress& progress, const CancelCheck& cancel) {
  SearchablePdfResult result;
  if (cancel && cancel()) {  // stopped already: no engine is loaded for nothing
    result.cancelled = true;
    return result;
  }
  JobRecognitionOptions options;
  options.language = language;
  options.scanDpi = scanDpi;
  const JobText text = RecogniseJob(pageFiles, options, progress, cancel);
  result.unrecognised = text.unrecognised;
  result.pagesRecognised = text.pagesRecognised;
  if (text.cancelled) {
    result.cancelled = true;
    return result;
  }
  if (!text.error.empty()) {
    result.error = text.error;
    return result;
  }
  if (text.pagesRecognised == 0) {
    result.error = "no page could be recognised";
    return result;
  }

  const std::string partPath = pdfPath + ".part";
  job_pdf::JobPdfOptions pdfOptions;
  pdfOptions.scanDpi = scanDpi;
  pdfOptions.pageText = text.Source();
  const job_pdf::PdfResult written = job_pdf::WriteJobPdf(pageFiles, partPath, pdfOptions);
  std::error_code ec;
  if (!written.written) {
    std::filesystem::remove(partPath, ec);
    result.error = "cannot write the searchable PDF: " + written.error;
    return result;
  }
  if (cancel && cancel()) {
    std::filesystem::remove(partPath, ec);
    result.cancelled = true;
    return result;
  }
  std::filesystem::rename(partPath, pdfPath, ec);
  if (ec) {
    std::filesystem::remove(partPath, ec);
    result.error = "cannot replace " + pdfPath + " with the searchable PDF";
    return result;
  }
  SyncFolderOf(pdfPath);
  result.replaced = true;
  return result;
}

}  // namespace text_recognition
