#include "job_pdf/job_document.h"

#include <qpdf/ClosedFileInputSource.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

#include "job_pdf/image_page.h"
#include "job_pdf/jpeg_info.h"
#include "job_pdf/text_layer.h"
#include "job_pdf/tiff_file.h"

namespace job_pdf {

namespace {

// The font's name in the resources of an image page.
constexpr const char* kTextFont = "Tx";

QPDFObjectHandle ImageDictionary(long width, long height, int components, int bits) {
  QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
  dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
  dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
  dict.replaceKey("/Width", QPDFObjectHandle::newInteger(width));
  dict.replaceKey("/Height", QPDFObjectHandle::newInteger(height));
  const char* space = components == 1 ? "/DeviceGray" : components == 3 ? "/DeviceRGB" : "/DeviceCMYK";
  dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(space));
  dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(bits));
  return dict;
}

QPDFObjectHandle InvertingDecode(int components) {
  QPDFObjectHandle decode = QPDFObjectHandle::newArray();
  for (int i = 0; i < components; ++i) {
    decode.appendItem(QPDFObjectHandle::newInteger(1));
    decode.appendItem(QPDFObjectHandle::newInteger(0));
  }
  return decode;
}

// The map from a page shown upright (its visible box turned by /Rotate), in units with the
// origin bottom left, to the page's own space; and the size of the page shown.
struct ShownPage {
  double width = 0;
  double height = 0;
  double matrix[6] = {1, 0, 0, 1, 0, 0};
};

ShownPage Shown(QPDFPageObjectHelper& page) {
  const QPDFObjectHandle::Rectangle box = page.getCropBox().getArrayAsRectangle();
  const double llx = std::min(box.llx, box.urx), lly = std::min(box.lly, box.ury);
  const double w = std::abs(box.urx - box.llx), h = std::abs(box.ury - box.lly);
  QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
  const int turn = ((rotate.isInteger() ? static_cast<int>(rotate.getIntValue() % 360) : 0) + 360) % 360;
  ShownPage shown;
  shown.width = w;
  shown.height = h;
  auto set = [&](double a, double b, double c, double d, double e, double f) {
    const double m[6] = {a, b, c, d, e, f};
    std::copy(m, m + 6, shown.matrix);
  };
  // A page turned clockwise by /Rotate shows its bottom-left corner top left (90), top right
  // (180) or bottom right (270).
  if (turn == 90) {
    shown.width = h, shown.height = w;
    set(0, 1, -1, 0, llx + w, lly);
  } else if (turn == 180) {
    set(-1, 0, 0, -1, llx + w, lly + h);
  } else if (turn == 270) {
    shown.width = h, shown.height = w;
    set(0, -1, 1, 0, llx, lly + h);
  } else {
    set(1, 0, 0, 1, llx, lly);
  }
  return shown;
}

}  // namespace

JobDocument::JobDocument(int scanDpi, std::string folder, PageTextSource pageText)
    : scanDpi_(scanDpi),
      pageText_(std::move(pageText)),
      provider_(std::make_shared<PageStreamProvider>()),
      spool_(std::move(folder)),
      font_(pdf_) {
  pdf_.emptyPDF();
}

std::optional<PageText> JobDocument::TextOf(std::size_t fileIndex, std::size_t pageOfFile) {
  if (!pageText_) return std::nullopt;
  return pageText_(fileIndex, pageOfFile);
}

void JobDocument::AddImage(std::size_t fileIndex, std::size_t pageOfFile, QPDFObjectHandle image, long width,
                           long height, double dpiX, double dpiY) {
  const PageSize size = ImagePageSize(width, height, ChooseDpi(dpiX, scanDpi_), ChooseDpi(dpiY, scanDpi_));
  if (size.userUnit != 1) versions_.push_back("1.6");
  std::string text;
  QPDFObjectHandle fonts = QPDFObjectHandle::newNull();
  if (const auto words = TextOf(fileIndex, pageOfFile)) {
    text = TextLayerOperators(*words, size.width, size.height, kTextFont, font_);
  }
  if (!text.empty()) {
    fonts = QPDFObjectHandle::newDictionary();
    fonts.replaceKey(std::string("/") + kTextFont, font_.Font());
    ++pagesWithText_;
  }
  AddImagePage(pdf_, image, size, text, fonts);
}

std::size_t JobDocument::AddJpeg(std::size_t fileIndex, const std::string& path, std::string& error) {
  JpegInfo info;
  if (!ReadJpegInfo(path, info, error)) return 0;
  QPDFObjectHandle image = QPDFObjectHandle::newStream(&pdf_);
  image.replaceDict(ImageDictionary(info.width, info.height, info.components, 8));
  if (info.components == 4 && info.adobeMarker) image.getDict().replaceKey("/Decode", InvertingDecode(4));
  image.replaceStreamData(provider_, QPDFObjectHandle::newName("/DCTDecode"), QPDFObjectHandle::newNull());
  provider_->AddFile(image.getObjGen(), path);
  AddImage(fileIndex, 0, image, info.width, info.height, info.dpiX, info.dpiY);
  return 1;
}

std::size_t JobDocument::AddTiff(std::size_t fileIndex, const std::string& path, std::string& error) {
  const auto tiff = TiffFile::Open(path, error);
  if (!tiff) return 0;
  const int count = tiff->PageCount();
  std::vector<TiffPageInfo> pages(count);
  std::vector<PageSpool::Range> data(count);
  const std::uint64_t start = spool_.End();
  for (int i = 0; i < count; ++i) {
    // Decoded once, here: a damaged page leaves the file out before the document refers to it.
    std::optional<PageSpool::Range> range;
    if (tiff->Describe(i, pages[i], error)) {
      range = spool_.Add([&](const TiffFile::RowSink& sink) { return tiff->Decode(i, sink, error); });
    }
    if (!range) {
      spool_.DropFrom(start);
      if (count > 1) error = "page " + std::to_string(i + 1) + ": " + error;
      return 0;
    }
    data[i] = *range;
  }
  for (int i = 0; i < count; ++i) {
    const TiffPageInfo& info = pages[i];
    QPDFObjectHandle image = QPDFObjectHandle::newStream(&pdf_);
    image.replaceDict(ImageDictionary(info.width, info.height, info.components, info.bitsPerComponent));
    if (info.minIsWhite) image.getDict().replaceKey("/Decode", InvertingDecode(1));
    image.replaceStreamData(provider_, QPDFObjectHandle::newName("/FlateDecode"), QPDFObjectHandle::newNull());
    provider_->AddPart(image.getObjGen(), spool_.Descriptor(), data[i].offset, data[i].size, path);
    if (info.bitsPerComponent == 16) versions_.push_back("1.5");
    AddImage(fileIndex, static_cast<std::size_t>(i), image, info.width, info.height, info.dpiX, info.dpiY);
  }
  return pages.size();
}

std::size_t JobDocument::AddPdf(std::size_t fileIndex, const std::string& path, std::string& error) {
  auto source = std::make_unique<QPDF>();
  source->setSuppressWarnings(true);
  // A PDF cut short is left out rather than pieced together from what remains.
  source->setAttemptRecovery(false);
  // Open only while it is read: a job of a thousand PDF pages would otherwise run out of file
  // descriptors long before the writer reads the pages' data.
  auto input = std::make_shared<ClosedFileInputSource>(path.c_str());
  struct OpenWhileCopied {
    ClosedFileInputSource& input;
    ~OpenWhileCopied() { input.stayOpen(false); }
  } open{*input};
  input->stayOpen(true);
  std::size_t added = 0;
  try {
    source->processInputSource(input);
    QPDFPageDocumentHelper pages(*source);
    pages.pushInheritedAttributesToPage();
    const auto all = pages.getAllPages();
    if (all.empty()) {
      error = "PDF without pages";
      return 0;
    }
    QPDFPageDocumentHelper target(pdf_);
    for (const auto& page : all) target.addPage(page, false);
    added = all.size();
  } catch (const std::exception& e) {
    error = std::string("damaged PDF: ") + e.what();
    return 0;
  }
  versions_.push_back(source->getPDFVersion());
  sources_.push_back(std::move(source));  // copied pages read their streams from it while writing
  const std::vector<QPDFObjectHandle>& local = pdf_.getAllPages();
  for (std::size_t i = 0; i < added; ++i) AddTextOverPdfPage(fileIndex, i, local[local.size() - added + i]);
  return added;
}

void JobDocument::AddTextOverPdfPage(std::size_t fileIndex, std::size_t pageOfFile, QPDFObjectHandle page) {
  const auto words = TextOf(fileIndex, pageOfFile);
  if (!words) return;
  QPDFPageObjectHelper helper(page);
  QPDFObjectHandle resources = helper.getAttribute("/Resources", false);
  if (!resources.isDictionary()) {
    resources = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Resources", resources);
  }
  QPDFObjectHandle fonts = resources.getKey("/Font");
  if (!fonts.isDictionary()) {
    fonts = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/Font", fonts);
  }
  // A name of its own, unless pages sharing their resources already gave it one.
  std::string name = kTextFont;
  const auto ours = [&](const std::string& key) {
    return font_.Used() && fonts.getKey("/" + key).getObjGen() == font_.Font().getObjGen();
  };
  for (int n = 1; fonts.hasKey("/" + name) && !ours(name); ++n) {
    name = kTextFont + std::to_string(n);
  }
  const ShownPage shown = Shown(helper);
  const std::string text = TextLayerOperators(*words, shown.width, shown.height, name, font_);
  if (text.empty()) return;
  fonts.replaceKey("/" + name, font_.Font());
  std::string cm;
  for (double v : shown.matrix) cm += QUtil::double_to_string(v, 4) + " ";
  // The page's own drawing keeps its graphics state to itself.
  helper.addPageContents(QPDFObjectHandle::newStream(&pdf_, "q\n"), true);
  helper.addPageContents(QPDFObjectHandle::newStream(&pdf_, "Q\nq " + cm + "cm\n" + text + "Q\n"), false);
  ++pagesWithText_;
}

void JobDocument::Write(CheckedFile& file) {
  font_.Finish();
  // Data that is already compressed goes in as it is and is read once: asked to filter it, the
  // writer reads it, finds it cannot, and reads it all again.
  for (QPDFObjectHandle& object : pdf_.getAllObjects()) {
    if (object.isStream() && !object.getDict().getKey("/Filter").isNull()) object.setFilterOnWrite(false);
  }
  FileSink sink(file);
  QPDFWriter writer(pdf_);
  writer.setOutputPipeline(&sink);
  writer.setDecodeLevel(qpdf_dl_none);  // page data goes in as it came
  for (const auto& version : versions_) writer.setMinimumPDFVersion(version);
  writer.write();
  sink.Check();
}

}  // namespace job_pdf
