#include "job_pdf/job_pdf.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <filesystem>
#include <memory>
#include <system_error>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "job_pdf/image_page.h"
#include "job_pdf/jpeg_info.h"
#include "job_pdf/page_kind.h"
#include "job_pdf/page_stream_provider.h"
#include "job_pdf/tiff_file.h"

namespace job_pdf {

namespace {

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

// The document being built: the pages added so far and everything their data still comes from.
class JobDocument {
 public:
  explicit JobDocument(int scanDpi) : scanDpi_(scanDpi), provider_(std::make_shared<PageStreamProvider>()) {
    pdf_.emptyPDF();
  }

  // Each returns the number of pages added, 0 with `error` set when the file cannot be used.
  std::size_t AddJpeg(const std::string& path, std::string& error) {
    JpegInfo info;
    if (!ReadJpegInfo(path, info, error)) return 0;
    QPDFObjectHandle image = QPDFObjectHandle::newStream(&pdf_);
    image.replaceDict(ImageDictionary(info.width, info.height, info.components, 8));
    if (info.components == 4 && info.adobeMarker) image.getDict().replaceKey("/Decode", InvertingDecode(4));
    image.replaceStreamData(provider_, QPDFObjectHandle::newName("/DCTDecode"), QPDFObjectHandle::newNull());
    provider_->AddJpegFile(image.getObjGen(), path);
    AddImagePage(pdf_, image, info.width, info.height, ChooseDpi(info.dpiX, scanDpi_), ChooseDpi(info.dpiY, scanDpi_));
    return 1;
  }

  std::size_t AddTiff(const std::string& path, std::string& error) {
    const auto tiff = TiffFile::Open(path, error);
    if (!tiff) return 0;
    std::vector<TiffPageInfo> pages(tiff->PageCount());
    for (int i = 0; i < tiff->PageCount(); ++i) {
      // Decoded once here so that a damaged strip leaves the file out instead of failing the document.
      if (!tiff->Describe(i, pages[i], error) ||
          !tiff->Decode(i, [](const unsigned char*, std::size_t) {}, error)) {
        if (tiff->PageCount() > 1) error = "page " + std::to_string(i + 1) + ": " + error;
        return 0;
      }
    }
    for (int i = 0; i < tiff->PageCount(); ++i) {
      const TiffPageInfo& info = pages[i];
      QPDFObjectHandle image = QPDFObjectHandle::newStream(&pdf_);
      image.replaceDict(ImageDictionary(info.width, info.height, info.components, info.bitsPerComponent));
      if (info.minIsWhite) image.getDict().replaceKey("/Decode", InvertingDecode(1));
      QPDFObjectHandle parms = QPDFObjectHandle::newNull();
      image.replaceStreamData(provider_, QPDFObjectHandle::newName("/FlateDecode"), parms);
      provider_->AddTiffPage(image.getObjGen(), path, i);
      if (info.bitsPerComponent == 16) needs16Bit_ = true;
      AddImagePage(pdf_, image, info.width, info.height, ChooseDpi(info.dpiX, scanDpi_),
                   ChooseDpi(info.dpiY, scanDpi_));
    }
    return pages.size();
  }

  std::size_t AddPdf(const std::string& path, std::string& error) {
    auto source = std::make_unique<QPDF>();
    source->setSuppressWarnings(true);
    // A PDF cut short is left out rather than pieced together from what remains.
    source->setAttemptRecovery(false);
    try {
      source->processFile(path.c_str());
      QPDFPageDocumentHelper pages(*source);
      pages.pushInheritedAttributesToPage();
      const auto all = pages.getAllPages();
      if (all.empty()) {
        error = "PDF without pages";
        return 0;
      }
      QPDFPageDocumentHelper target(pdf_);
      for (const auto& page : all) target.addPage(page, false);
      versions_.push_back(source->getPDFVersion());
      sources_.push_back(std::move(source));  // copied pages read their streams from it while writing
      return all.size();
    } catch (const std::exception& e) {
      error = std::string("damaged PDF: ") + e.what();
      return 0;
    }
  }

  // Writes the document to `path`; throws on failure.
  void Write(const std::string& path) {
    QPDFWriter writer(pdf_, path.c_str());
    writer.setDecodeLevel(qpdf_dl_none);  // page data goes in as it came
    if (needs16Bit_) writer.setMinimumPDFVersion("1.5");
    for (const auto& version : versions_) writer.setMinimumPDFVersion(version);
    writer.write();
  }

 private:
  int scanDpi_;
  bool needs16Bit_ = false;
  QPDF pdf_;
  std::shared_ptr<PageStreamProvider> provider_;
  std::vector<std::unique_ptr<QPDF>> sources_;
  std::vector<std::string> versions_;
};

// The writer holds each stream three times over while it writes it (to learn its length). With
// glibc's starting limits those megabyte blocks are mapped fresh and handed back to the system
// for every page, and the page faults cost ten times the copying. Freeing one large mapped block
// raises the limits the way glibc itself does after any large free (it does so for blocks up to
// 32 MiB), so blocks of up to 16 MiB are reused from the heap instead.
void LetTheHeapKeepPageSizedBlocks() {
  static std::once_flag once;
  std::call_once(once, [] {
    void* volatile block = std::malloc(16u << 20);  // never touched, so never resident
    std::free(block);
  });
}

}  // namespace

PdfResult WriteJobPdf(const std::vector<std::string>& pageFiles, const std::string& pdfPath, int scanDpi) {
  LetTheHeapKeepPageSizedBlocks();
  PdfResult result;
  const std::string partPath = pdfPath + ".part";
  std::error_code ec;
  try {
    JobDocument document(scanDpi);
    for (const auto& path : pageFiles) {
      std::string error;
      std::size_t added = 0;
      switch (DetectPageKind(path, error)) {
        case PageKind::Jpeg: added = document.AddJpeg(path, error); break;
        case PageKind::Tiff: added = document.AddTiff(path, error); break;
        case PageKind::Pdf: added = document.AddPdf(path, error); break;
        case PageKind::Unknown: break;
      }
      if (added == 0) {
        result.leftOut.push_back(path + ": " + error);
      }
      result.pagesWritten += added;
    }
    if (result.pagesWritten == 0) {
      result.error = pageFiles.empty() ? "no page files" : "no page file could be read";
      return result;
    }
    document.Write(partPath);
  } catch (const std::exception& e) {
    std::filesystem::remove(partPath, ec);
    result.pagesWritten = 0;
    result.error = e.what();
    return result;
  }
  std::filesystem::rename(partPath, pdfPath, ec);
  if (ec) {
    std::filesystem::remove(partPath, ec);
    result.pagesWritten = 0;
    result.error = "cannot rename to " + pdfPath;
    return result;
  }
  result.written = true;
  return result;
}

}  // namespace job_pdf
