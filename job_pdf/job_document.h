#pragma once
// The job PDF while it is built: the pages added so far, and everything their data still comes
// from (page files, spooled TIFF pages, the PDF page files the copied pages read from).
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qpdf/QPDF.hh>

#include "job_pdf/checked_file.h"
#include "job_pdf/page_spool.h"
#include "job_pdf/page_stream_provider.h"
#include "job_pdf/page_text.h"
#include "job_pdf/text_layer_font.h"

namespace job_pdf {

class JobDocument {
 public:
  // Temporary data goes in `folder`, the PDF's own. `pageText` may be empty.
  JobDocument(int scanDpi, std::string folder, PageTextSource pageText);

  // Each returns the number of pages added from page file `fileIndex`, 0 with `error` set when
  // the file cannot be used. What the text source throws passes through.
  std::size_t AddJpeg(std::size_t fileIndex, const std::string& path, std::string& error);
  std::size_t AddTiff(std::size_t fileIndex, const std::string& path, std::string& error);
  std::size_t AddPdf(std::size_t fileIndex, const std::string& path, std::string& error);

  std::size_t PagesWithText() const { return pagesWithText_; }

  // Writes the document to `file`; throws on any failure.
  void Write(CheckedFile& file);

 private:
  void AddImage(std::size_t fileIndex, std::size_t pageOfFile, QPDFObjectHandle image, long width, long height,
                double dpiX, double dpiY);
  void AddTextOverPdfPage(std::size_t fileIndex, std::size_t pageOfFile, QPDFObjectHandle page);
  std::optional<PageText> TextOf(std::size_t fileIndex, std::size_t pageOfFile);

  int scanDpi_;
  PageTextSource pageText_;
  QPDF pdf_;
  std::shared_ptr<PageStreamProvider> provider_;
  PageSpool spool_;
  TextLayerFont font_;
  std::size_t pagesWithText_ = 0;
  std::vector<std::string> versions_;  // what the pages need of the PDF version
  std::vector<std::unique_ptr<QPDF>> sources_;
};

}  // namespace job_pdf
