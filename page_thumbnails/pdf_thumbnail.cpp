/*
 * Gives a PDF's page count, and a thumbnail when the first page is one unrotated image with the
 * page's proportions. A lone DCTDecode image goes still compressed to JpegThumbnail. Other images
 * are decoded by qpdf and streamed through ScalingPipeline, which passes AreaScaler only the rows
 * it wants. An image that cannot be drawn this way leaves firstPage empty, and errors inside it
 * never fail the file.
 */
#include "page_thumbnails/pdf_thumbnail.h"

#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <exception>
#include <limits>
#include <map>
#include <vector>

#include "page_thumbnails/jpeg_thumbnail.h"

namespace page_thumbnails {

namespace {

// An image with more pixels than this is not a scanned page but a trap.
constexpr long long kMaxImagePixels = 1LL << 31;
// The compressed bytes of a JPEG image are read whole; beyond this it is not a page.
constexpr long long kMaxJpegBytes = 256LL * 1024 * 1024;
// A thumbnail row averages at most this many sampled source rows, so a tall image is not read
// fully into the sums.
constexpr int kRowsPerThumbnailRow = 8;

// A missing or non-integer entry reads as 0.
long long IntegerOf(QPDFObjectHandle dictionary, const char* key) {
  QPDFObjectHandle value = dictionary.getKey(key);
  return value.isInteger() ? value.getIntValue() : 0;
}

// The filters of a stream, in order.
std::vector<std::string> Filters(QPDFObjectHandle dictionary) {
  std::vector<std::string> names;
  QPDFObjectHandle filter = dictionary.getKey("/Filter");
  if (filter.isName()) names.push_back(filter.getName());
  if (filter.isArray()) {
    for (int i = 0; i < filter.getArrayNItems(); ++i) {
      QPDFObjectHandle item = filter.getArrayItem(i);
      // A non-name item becomes "?", which matches no accepted filter, so that image is not drawn.
      names.push_back(item.isName() ? item.getName() : "?");
    }
  }
  return names;
}

// 1 for grey, 3 for RGB, 0 for a colour space drawn no other way than by a renderer.
int Components(QPDFObjectHandle colourSpace) {
  if (colourSpace.isName()) {
    if (colourSpace.getName() == "/DeviceGray" || colourSpace.getName() == "/CalGray") return 1;
    if (colourSpace.getName() == "/DeviceRGB" || colourSpace.getName() == "/CalRGB") return 3;
    return 0;
  }
  if (colourSpace.isArray() && colourSpace.getArrayNItems() >= 2 && colourSpace.getArrayItem(0).isName()) {
    const std::string family = colourSpace.getArrayItem(0).getName();
    // Only the component count /N of an ICC profile is used; the profile itself is not applied.
    if (family == "/ICCBased" && colourSpace.getArrayItem(1).isStream()) {
      const long long n = IntegerOf(colourSpace.getArrayItem(1).getDict(), "/N");
      return n == 1 || n == 3 ? static_cast<int>(n) : 0;
    }
    if (family == "/CalGray") return 1;
    if (family == "/CalRGB") return 3;
  }
  return 0;
}

// Decoded samples in, thumbnail rows out.
class ScalingPipeline : public Pipeline {
 public:
  ScalingPipeline(AreaScaler& scaler, int width, int components, int bits, bool inverted)
      : Pipeline("thumbnail", nullptr),
        scaler_(scaler),
        width_(width),
        components_(components),
        bits_(bits),
        inverted_(inverted),
        row_(static_cast<std::size_t>((static_cast<long long>(width) * components * bits + 7) / 8)),
        pixels_(static_cast<std::size_t>(width) * components) {}

  void write(unsigned char const* data, size_t length) override {
    // Chunks arrive in any size, and a partial row waits in row_ until it is full. Bytes after the
    // last wanted row are dropped.
    while (length > 0 && y_ <= scaler_.LastWantedRow()) {
      const size_t take = std::min(length, row_.size() - filled_);
      std::copy(data, data + take, row_.begin() + static_cast<std::ptrdiff_t>(filled_));
      filled_ += take;
      data += take;
      length -= take;
      if (filled_ == row_.size()) {
        Row();
        filled_ = 0;
        ++y_;
      }
    }
  }
  void finish() override {}

 private:
  void Row() {
    if (!scaler_.WantsRow(y_)) return;
    const std::size_t samples = pixels_.size();
    for (std::size_t i = 0; i < samples; ++i) {
      // 1-bit samples are read most significant bit first, and a set bit becomes 255.
      std::uint8_t value = bits_ == 8 ? row_[i] : ((row_[i / 8] >> (7 - i % 8)) & 1 ? 255 : 0);
      pixels_[i] = inverted_ ? 255 - value : value;
    }
    components_ == 3 ? scaler_.AddRgbRow(y_, pixels_.data()) : scaler_.AddGreyRow(y_, pixels_.data());
  }

  AreaScaler& scaler_;
  int width_;
  int components_;
  int bits_;
  bool inverted_;
  std::vector<std::uint8_t> row_;
  std::vector<std::uint8_t> pixels_;
  size_t filled_ = 0;
  int y_ = 0;
};

// The first page's largest image, drawn; nothing when it cannot be drawn without a renderer.
std::optional<RgbImage> DrawImage(QPDFObjectHandle image, BoxSize box) {
  QPDFObjectHandle dictionary = image.getDict();
  const long long width = IntegerOf(dictionary, "/Width");
  const long long height = IntegerOf(dictionary, "/Height");
  if (width <= 0 || height <= 0 || width > std::numeric_limits<int>::max() / 8 ||
      height > std::numeric_limits<int>::max() / 8 || width * height > kMaxImagePixels)
    return std::nullopt;
  // A stencil mask has no colour of its own, so it is not drawn.
  if (dictionary.getKey("/ImageMask").isBool() && dictionary.getKey("/ImageMask").getBoolValue()) return std::nullopt;
  const std::vector<std::string> filters = Filters(dictionary);

  // The JPEG decoder's error text is dropped; a failure simply gives no picture.
  if (filters.size() == 1 && filters[0] == "/DCTDecode") {
    if (IntegerOf(dictionary, "/Length") > kMaxJpegBytes) return std::nullopt;
    std::shared_ptr<Buffer> bytes = image.getRawStreamData();
    std::string error;
    return JpegThumbnail(bytes->getBuffer(), bytes->getSize(), box, error);
  }
  // Only these general filters are accepted, which qpdf's generalized decode level undoes. Any
  // other filter returns nothing.
  for (const std::string& filter : filters) {
    if (filter != "/FlateDecode" && filter != "/LZWDecode" && filter != "/RunLengthDecode" &&
        filter != "/ASCIIHexDecode" && filter != "/ASCII85Decode")
      return std::nullopt;
  }
  const int components = Components(dictionary.getKey("/ColorSpace"));
  const long long bits = IntegerOf(dictionary, "/BitsPerComponent");
  // Only 8-bit grey or RGB and 1-bit grey reach the pipeline.
  if (components == 0 || !(bits == 8 || (bits == 1 && components == 1))) return std::nullopt;
  // A [1 0] decode array (black-and-white pages stored white-is-zero) inverts grey.
  QPDFObjectHandle decode = dictionary.getKey("/Decode");
  const bool inverted = components == 1 && decode.isArray() && decode.getArrayNItems() == 2 &&
                        decode.getArrayItem(0).isNumber() && decode.getArrayItem(0).getNumericValue() > 0.5;

  const BoxSize fit = FitInside(width, height, box);
  AreaScaler scaler(static_cast<int>(width), static_cast<int>(height), fit, kRowsPerThumbnailRow);
  ScalingPipeline pipeline(scaler, static_cast<int>(width), components, static_cast<int>(bits), inverted);
  bool attempted = false;
  // Warnings are suppressed. attempted is false when qpdf did not decode the stream, and the
  // scaler must also report Complete.
  const bool ok = image.pipeStreamData(&pipeline, &attempted, 0, qpdf_dl_generalized, true);
  if (!ok || !attempted || !scaler.Complete()) return std::nullopt;
  return scaler.Finish();
}

// The page's one image when the page is a scanned page: a single image with the page's own
// proportions, the page not turned. Null otherwise.
QPDFObjectHandle ThePageImage(QPDFPageObjectHelper& page) {
  std::map<std::string, QPDFObjectHandle> images = page.getImages();
  if (images.size() != 1) return QPDFObjectHandle();
  QPDFObjectHandle image = images.begin()->second;
  QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
  // Any rotation that is not a whole turn is refused.
  if (rotate.isInteger() && rotate.getIntValue() % 360 != 0) return QPDFObjectHandle();
  const QPDFObjectHandle::Rectangle box = page.getMediaBox().getArrayAsRectangle();
  const double pageWidth = box.urx - box.llx, pageHeight = box.ury - box.lly;
  const double width = static_cast<double>(IntegerOf(image.getDict(), "/Width"));
  const double height = static_cast<double>(IntegerOf(image.getDict(), "/Height"));
  if (pageWidth <= 0 || pageHeight <= 0 || width <= 0 || height <= 0) return QPDFObjectHandle();
  // Compares the image's aspect with the page's. A 595 by 842 point page holding a 2480 by 3508
  // image gives about 1.0004, within the 5 percent allowed.
  const double proportions = (width / height) / (pageWidth / pageHeight);
  return proportions > 0.95 && proportions < 1.05 ? image : QPDFObjectHandle();
}

}  // namespace

bool PdfThumbnail(const std::string& path, BoxSize box, PdfPreview& preview, std::string& error) {
  try {
    QPDF pdf;
    // qpdf reports an unreadable file by throwing, and the outer catch turns that into the error
    // text.
    pdf.setSuppressWarnings(true);
    pdf.processFile(path.c_str());
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    if (pages.empty()) {
      error = "PDF without pages";
      return false;
    }
    // Clamped so a page count beyond int range cannot overflow.
    preview.pageCount = static_cast<int>(std::min<std::size_t>(pages.size(), std::numeric_limits<int>::max()));
    try {
      if (QPDFObjectHandle image = ThePageImage(pages.front()); image.isStream())
        preview.firstPage = DrawImage(image, box);
    } catch (const std::exception&) {
      // A damaged image leaves the icon: the file is a PDF with pages all the same.
      preview.firstPage.reset();
    }
    return true;
  } catch (const std::exception& e) {
    error = std::string("PDF: ") + e.what();
    return false;
  }
}

}  // namespace page_thumbnails
