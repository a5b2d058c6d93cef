#pragma once
// Reading back what WriteJobPdf wrote: pages, their image, page sizes, qpdf's own check and
// a rendering through poppler.
#include <memory>
#include <string>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

namespace job_pdf_test {

class WrittenPdf {
 public:
  explicit WrittenPdf(const std::string& path);
  std::size_t PageCount();
  QPDFPageObjectHelper Page(std::size_t index);
  // The one image a page shows (null handle when it shows none).
  QPDFObjectHandle Image(std::size_t index);
  double Width(std::size_t index);
  double Height(std::size_t index);

 private:
  QPDF pdf_;
};

// Empty when page `index` of `pdf` shows the page file at `pagePath` unchanged: a JPEG's bytes as
// the image stream, a TIFF's samples (as libtiff decodes them) as the image's samples, a PDF
// page's content stream as the page's. Otherwise what differs.
std::string PageShowsFile(WrittenPdf& pdf, std::size_t index, const std::string& pagePath);

// Runs qpdf's --check on the file; empty when it passed, else what it said.
std::string QpdfCheckProblems(const std::string& path);

struct Rendered {
  int width = 0;
  int height = 0;
  int channels = 0;  // 1 grey, 3 RGB
  std::vector<unsigned char> pixels;
};
// Page 1 rendered by pdftoppm at exactly width x height pixels.
Rendered RenderFirstPage(const std::string& pdfPath, int width, int height, bool grey);

// What pdftotext reads from the PDF: its text, lines as pdftotext puts them together.
std::string PdfText(const std::string& pdfPath);

// A word as pdftotext -bbox finds it: page (0 for the first), text, and box in points from the
// page's top left.
struct FoundWord {
  int page = 0;
  std::string text;
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};
std::vector<FoundWord> PdfWords(const std::string& pdfPath);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

}  // namespace job_pdf_test
