#pragma once
// A TIFF page file read through libtiff: each directory is one page, decoded into the sample
// layout a PDF image stream takes (rows top to bottom, rows padded to whole bytes, 16-bit
// samples big-endian), a band of rows at a time.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

typedef struct tiff TIFF;

namespace job_pdf {

struct TiffPageInfo {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int components = 0;        // 1 grey, 3 RGB
  int bitsPerComponent = 0;  // 1, 8 or 16
  bool minIsWhite = false;   // samples stored as they are; the PDF inverts them with /Decode
  double dpiX = 0;           // 0 when the file gives no resolution
  double dpiY = 0;
};

class TiffFile {
 public:
  using RowSink = std::function<void(const unsigned char* bytes, std::size_t size)>;

  // The most pixels a page may have, and on one side: an A3 page at 2400 dpi fits, a file
  // claiming more is damaged or a trap.
  static constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 30;
  static constexpr std::uint32_t kMaxSide = std::uint32_t{1} << 20;

  // Null with `error` set when the file cannot be opened as TIFF.
  static std::unique_ptr<TiffFile> Open(const std::string& path, std::string& error);
  ~TiffFile();
  TiffFile(const TiffFile&) = delete;
  TiffFile& operator=(const TiffFile&) = delete;

  int PageCount() const { return pages_; }
  bool Describe(int page, TiffPageInfo& info, std::string& error);
  // Hands the page's samples to `sink`, whole rows at a time; false with `error` set at the
  // first part of the image that cannot be decoded.
  bool Decode(int page, const RowSink& sink, std::string& error);

 private:
  TiffFile() = default;
  static int OnError(TIFF*, void* self, const char* module, const char* format, va_list args);
  static int OnWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }
  bool Select(int page, std::string& error);
  // Forms other than 1-bit or grey or RGB with samples side by side go through libtiff's RGBA
  // reader.
  bool NeedsRgbaReader();
  bool DecodeScanlines(std::uint32_t width, std::uint32_t height, const RowSink& sink, std::string& error);
  bool DecodeTiles(std::uint32_t width, std::uint32_t height, const RowSink& sink, std::string& error);
  bool DecodeRgba(std::uint32_t width, std::uint32_t height, const RowSink& sink, std::string& error);
  void SwapSixteenBitSamples(unsigned char* bytes, std::size_t size);
  std::string LastError(const char* fallback) const;

  TIFF* tif_ = nullptr;
  int pages_ = 0;
  std::string lastError_;
};

}  // namespace job_pdf
