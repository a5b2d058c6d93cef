/*
 * Inspects the PDFs the tests write. Page count, media box sizes, a page's single image and raw
 * stream comparisons come from qpdf, while rendering and text extraction run poppler's
 * command-line tools, whose output files are written next to the PDF and read back. Checks return
 * an empty string when they pass and a message otherwise, so a test can compare against "" and
 * print what went wrong. ReadFile gives an empty string for a missing file, and PageShowsFile
 * relies on that.
 */
#include "tests/job_pdf/pdf_contents.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <qpdf/QPDFJob.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <tiffio.h>

// Declared here so that posix_spawnp in Run can pass this process's environment on to the tool.
extern char** environ;

namespace job_pdf_test {

WrittenPdf::WrittenPdf(const std::string& path) { pdf_.processFile(path.c_str()); }

std::size_t WrittenPdf::PageCount() { return QPDFPageDocumentHelper(pdf_).getAllPages().size(); }

// Page and PageCount ask qpdf for the whole page list on every call. An index past the end makes
// Page throw through at().
QPDFPageObjectHelper WrittenPdf::Page(std::size_t index) { return QPDFPageDocumentHelper(pdf_).getAllPages().at(index); }

QPDFObjectHandle WrittenPdf::Image(std::size_t index) {
  const auto images = Page(index).getImages();
  // A page with no image, or with more than one, gives a null handle, and callers check that with
  // isStream.
  return images.size() == 1 ? images.begin()->second : QPDFObjectHandle::newNull();
}

double WrittenPdf::Width(std::size_t index) {
  const auto box = Page(index).getMediaBox().getArrayAsRectangle();
  return box.urx - box.llx;
}

double WrittenPdf::Height(std::size_t index) {
  const auto box = Page(index).getMediaBox().getArrayAsRectangle();
  return box.ury - box.lly;
}

namespace {

std::string Bytes(const std::shared_ptr<Buffer>& buffer) {
  return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

// Every sample of every row, as libtiff hands them over (8-bit and 1-bit pages).
std::string TiffSamplesOf(const std::string& path) {
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (!tif) return "";
  std::uint32_t height = 0;
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  std::string samples;
  // The row buffer is sized by libtiff. A row that fails to decode ends the loop, so a file that
  // only partly decodes gives fewer bytes and any comparison with it fails.
  std::string row(static_cast<size_t>(TIFFScanlineSize(tif)), '\0');
  for (std::uint32_t y = 0; y < height; ++y) {
    if (TIFFReadScanline(tif, row.data(), y, 0) < 0) break;
    samples += row;
  }
  TIFFClose(tif);
  return samples;
}

}  // namespace

std::string PageShowsFile(WrittenPdf& pdf, std::size_t index, const std::string& pagePath) {
  const std::string file = ReadFile(pagePath);
  if (file.empty()) return pagePath + " is empty or missing";
  if (index >= pdf.PageCount()) return "the PDF has no page " + std::to_string(index + 1);
  QPDFObjectHandle image = pdf.Image(index);
  // A file that starts with the JPEG start-of-image marker must be embedded unchanged: the image's
  // raw, still-encoded stream has to equal the whole file.
  if (file.rfind("\xFF\xD8\xFF", 0) == 0) {
    if (!image.isStream()) return "page " + std::to_string(index + 1) + " shows no image";
    return Bytes(image.getRawStreamData()) == file ? "" : "page " + std::to_string(index + 1) + " is not " + pagePath;
  }
  if (file.rfind("II*", 0) == 0 || file.rfind("MM", 0) == 0) {
    if (!image.isStream()) return "page " + std::to_string(index + 1) + " shows no image";
    // TIFF pages are compared after decoding. qpdf_dl_generalized undoes general filters such as
    // Flate, and the result must match libtiff's scanlines byte for byte.
    return Bytes(image.getStreamData(qpdf_dl_generalized)) == TiffSamplesOf(pagePath)
               ? ""
               : "page " + std::to_string(index + 1) + " is not " + pagePath;
  }
  // Any other file is read as a PDF, and the page matches when its /Contents stream equals that of
  // the source's first page.
  WrittenPdf source(pagePath);
  const auto contents = [](WrittenPdf& p, std::size_t i) {
    return Bytes(p.Page(i).getObjectHandle().getKey("/Contents").getStreamData());
  };
  return contents(pdf, index) == contents(source, 0) ? "" : "page " + std::to_string(index + 1) + " is not " + pagePath;
}

std::string QpdfCheckProblems(const std::string& path) {
  std::ostringstream said;
  auto logger = QPDFLogger::create();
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
  // A pass needs both exit code 0 and qpdf's all-clear sentence in the captured output.
  if (job.getExitCode() != 0 || said.str().find("No syntax or stream encoding errors found") == std::string::npos) {
    return "exit code " + std::to_string(job.getExitCode()) + ": " + said.str();
  }
  return "";
}

namespace {

// Runs a poppler tool; false when it cannot be started or fails. With `quiet`, what it says on
// standard error (pdftotext's "no word list" for a page without text) is dropped.
bool Run(std::vector<std::string> args, bool quiet = false) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In quiet mode, the child's standard error is opened on /dev/null before the tool runs.
  if (quiet) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  // A tool that is ended by a signal counts as failed.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The value of `name="..."` in a tag.
double Attribute(const std::string& tag, const std::string& name) {
  const std::size_t at = tag.find(" " + name + "=\"");
  // The +3 skips the space, '=' and '"' of the search text, so in ` xMin="12.5"` the number starts
  // 4+3 = 7 characters after `at`. A missing attribute reads as -1.
  return at == std::string::npos ? -1 : std::atof(tag.c_str() + at + name.size() + 3);
}

std::string Unescape(std::string text) {
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&#39;", "'"}, {"&amp;", "&"}};
  for (const auto& [entity, character] : entities) {
    for (std::size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1)) {
      text.replace(at, std::strlen(entity), character);
    }
  }
  return text;
}

}  // namespace

Rendered RenderFirstPage(const std::string& pdfPath, int width, int height, bool grey) {
  const std::string outBase = pdfPath + ".render";
  // Antialiasing is turned off and both target dimensions are given, so pixel values and image
  // size can be predicted exactly.
  std::vector<std::string> args = {"pdftoppm", "-f",   "1",  "-l", "1", "-singlefile", "-aa", "no", "-aaVector",
                                   "no",       "-scale-to-x", std::to_string(width), "-scale-to-y",
                                   std::to_string(height)};
  if (grey) args.push_back("-gray");
  args.push_back(pdfPath);
  args.push_back(outBase);
  Rendered r;
  // If the tool fails, the result is a default Rendered, and no file is read.
  if (!Run(args)) return r;
  std::ifstream in(outBase + (grey ? ".pgm" : ".ppm"), std::ios::binary);
  std::string magic;
  int maxval = 0;
  in >> magic >> r.width >> r.height >> maxval;
  // This skips the single whitespace byte between maxval and the samples. P5 is the greyscale PNM
  // format, and anything else is read as three channels.
  in.get();
  r.channels = magic == "P5" ? 1 : 3;
  r.pixels.resize(static_cast<size_t>(r.width) * r.height * r.channels);
  in.read(reinterpret_cast<char*>(r.pixels.data()), static_cast<std::streamsize>(r.pixels.size()));
  return r;
}

std::string PdfText(const std::string& pdfPath) {
  const std::string out = pdfPath + ".txt";
  // On failure this returns a message in place of the text, so any comparison with the expected
  // text fails and shows why.
  if (!Run({"pdftotext", "-enc", "UTF-8", pdfPath, out})) return "pdftotext failed on " + pdfPath;
  return ReadFile(out);
}

std::vector<FoundWord> PdfWords(const std::string& pdfPath) {
  const std::string out = pdfPath + ".html";
  std::vector<FoundWord> words;
  if (!Run({"pdftotext", "-enc", "UTF-8", "-bbox", pdfPath, out}, true)) return words;
  std::ifstream in(out);
  std::string line;
  // Starting at -1 means the first page tag numbers its words as page 0. Each word is expected to
  // sit on one line.
  int page = -1;
  while (std::getline(in, line)) {
    if (line.find("<page ") != std::string::npos) ++page;
    const std::size_t open = line.find("<word ");
    if (open == std::string::npos) continue;
    const std::size_t textStart = line.find('>', open) + 1;
    const std::size_t textEnd = line.find("</word>", textStart);
    const std::string tag = line.substr(open, textStart - open);
    words.push_back({page, Unescape(line.substr(textStart, textEnd - textStart)), Attribute(tag, "xMin"),
                     Attribute(tag, "yMin"), Attribute(tag, "xMax"), Attribute(tag, "yMax")});
  }
  return words;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  // A file that cannot be opened gives no bytes, so the result is an empty string.
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  // An existing file is truncated, so the file ends up holding exactly these bytes.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace job_pdf_test
