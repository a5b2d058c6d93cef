/*
 * Reads a written PDF back through qpdf, and checks or renders it through outside tools.
 * WrittenPdf opens the file once, and each accessor rebuilds the page list from that open
 * document. QpdfCheckProblems runs qpdf's --check in this process and captures what it prints.
 * RenderFirstPage spawns pdftoppm, waits for it, and parses the binary PNM file it leaves next to
 * the PDF.
 */
#include "tests/job_pdf/pdf_inspect.h"

#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include <qpdf/QPDFJob.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

// environ is passed to posix_spawnp so that pdftoppm inherits this process's environment,
// including the PATH it is searched on.
extern char** environ;

namespace job_pdf_test {

WrittenPdf::WrittenPdf(const std::string& path) { pdf_.processFile(path.c_str()); }

std::size_t WrittenPdf::PageCount() { return QPDFPageDocumentHelper(pdf_).getAllPages().size(); }

// Page indexes are zero-based, and at() throws std::out_of_range for an index past the last page.
QPDFPageObjectHelper WrittenPdf::Page(std::size_t index) { return QPDFPageDocumentHelper(pdf_).getAllPages().at(index); }

QPDFObjectHandle WrittenPdf::Image(std::size_t index) {
  const auto images = Page(index).getImages();
  // A page with two or more images yields null, just like a page with none, so a non-null result
  // means exactly one image.
  return images.size() == 1 ? images.begin()->second : QPDFObjectHandle::newNull();
}

double WrittenPdf::Width(std::size_t index) {
  const auto box = Page(index).getMediaBox().getArrayAsRectangle();
  // The width is taken from the MediaBox as stored; a /Rotate on the page is not applied here.
  return box.urx - box.llx;
}

double WrittenPdf::Height(std::size_t index) {
  const auto box = Page(index).getMediaBox().getArrayAsRectangle();
  return box.ury - box.lly;
}

std::string QpdfCheckProblems(const std::string& path) {
  std::ostringstream said;
  auto logger = QPDFLogger::create();
  // Both of qpdf's output streams go to one buffer, so the success phrase and any warnings end up
  // in the same returned text.
  logger->setOutputStreams(&said, &said);
  QPDFJob job;
  job.setLogger(logger);
  const char* argv[] = {"qpdf", "--check", path.c_str(), nullptr};
  try {
    job.initializeFromArgv(argv);
    job.run();
  } catch (const std::exception& e) {
    return said.str() + e.what();
  }
  // A zero exit code alone is not enough: qpdf's success phrase must also appear in the captured
  // output.
  if (job.getExitCode() != 0 || said.str().find("No syntax or stream encoding errors found") == std::string::npos) {
    return "exit code " + std::to_string(job.getExitCode()) + ": " + said.str();
  }
  return "";
}

Rendered RenderFirstPage(const std::string& pdfPath, int width, int height, bool grey) {
  const std::string outBase = pdfPath + ".render";
  std::vector<std::string> args = {"pdftoppm", "-f",   "1",  "-l", "1", "-singlefile", "-aa", "no", "-aaVector",
                                   "no",       "-scale-to-x", std::to_string(width), "-scale-to-y",
                                   std::to_string(height)};
  if (grey) args.push_back("-gray");
  args.push_back(pdfPath);
  args.push_back(outBase);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  Rendered r;
  if (posix_spawnp(&pid, "pdftoppm", nullptr, nullptr, argv.data(), environ) != 0) return r;
  int status = 0;
  waitpid(pid, &status, 0);
  // A failed spawn or a non-zero exit returns the zeroed Rendered, so callers can recognise
  // failure by a width of 0.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return r;
  std::ifstream in(outBase + (grey ? ".pgm" : ".ppm"), std::ios::binary);
  std::string magic;
  int maxval = 0;
  in >> magic >> r.width >> r.height >> maxval;
  // Skips the single whitespace byte that ends the PNM header, leaving the stream at the raw
  // samples; a header with comment lines would not parse here.
  in.get();
  r.channels = magic == "P5" ? 1 : 3;
  // Example: 170 x 220 in RGB gives 170*220*3 = 112200 bytes. maxval is read but not used, so one
  // byte per sample is assumed.
  r.pixels.resize(static_cast<size_t>(r.width) * r.height * r.channels);
  in.read(reinterpret_cast<char*>(r.pixels.data()), static_cast<std::streamsize>(r.pixels.size()));
  return r;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace job_pdf_test
