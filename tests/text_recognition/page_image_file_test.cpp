// Reading page files as pictures to recognise: what counts as a page, and what is refused
// before any pixel is decoded.
#include <gtest/gtest.h>

#include <cstdlib>

#include <leptonica/allheaders.h>

#include "simulator/page_image.h"
#include "tests/text_recognition/text_page_files.h"
#include "text_recognition/page_image_file.h"

namespace {

using text_recognition::ReadPageImage;
using text_recognition::RecognisablePageCount;
using text_recognition_test::PageFolder;

TEST(PageImageFile, EveryPageOfATiffAndTheJpegAsGrey) {
  PageFolder folder;
  const sim::PageRaster first = text_recognition_test::TextPage(1, 60), second = text_recognition_test::TextPage(2, 60);
  const std::string tiff = folder.WriteTiff("two.tif", {first, second}, 60);
  const std::string jpeg = folder.WriteTextPage("one.jpg", "jpeg", 3, 72);
  std::string error;
  EXPECT_EQ(RecognisablePageCount(tiff, error), 2);
  EXPECT_EQ(RecognisablePageCount(jpeg, error), 1);

  // The second page, pixel for pixel (leptonica's accessors read its words as they are meant).
  const text_recognition::PixPtr page = ReadPageImage(tiff, 1, error);
  ASSERT_TRUE(page) << error;
  ASSERT_EQ(pixGetWidth(page.get()), second.Width());
  // Depth 8 is one grey byte per pixel.
  ASSERT_EQ(pixGetDepth(page.get()), 8);
  EXPECT_EQ(pixGetXRes(page.get()), 60);
  int differing = 0;
  // Every third pixel in each direction is compared exactly; WriteTiff stores the pages
  // uncompressed, so any change counts.
  for (int y = 0; y < second.Height(); y += 3)
    for (int x = 0; x < second.Width(); x += 3) {
      l_uint32 value = 0;
      pixGetPixel(page.get(), x, y, &value);
      differing += value != second.At(x, y);
    }
  EXPECT_EQ(differing, 0);

  const text_recognition::PixPtr photo = ReadPageImage(jpeg, 0, error);
  ASSERT_TRUE(photo) << error;
  const sim::PageRaster expected = text_recognition_test::TextPage(3, 72);
  EXPECT_EQ(pixGetWidth(photo.get()), expected.Width());
  EXPECT_EQ(pixGetHeight(photo.get()), expected.Height());
  EXPECT_EQ(pixGetDepth(photo.get()), 8);
  EXPECT_EQ(pixGetXRes(photo.get()), 72);
  // JPEG is lossy, so the page is judged by its mean absolute difference per pixel. That mean must
  // stay under 2 grey levels.
  long difference = 0;
  for (int y = 0; y < expected.Height(); ++y)
    for (int x = 0; x < expected.Width(); ++x) {
      l_uint32 value = 0;
      pixGetPixel(photo.get(), x, y, &value);
      difference += std::abs(static_cast<int>(value) - expected.At(x, y));
    }
  EXPECT_LT(static_cast<double>(difference) / (expected.Width() * expected.Height()), 2.0);
}

TEST(PageImageFile, WhatCannotBeRecognisedIsSaidSo) {
  PageFolder folder;
  const std::string jpeg = sim::MakePageImage("jpeg", 1, 0)->Bytes();
  // A TIFF whose header claims 100,000 x 100,000 pixels but holds almost nothing.
  std::string huge("II*\0\x08\0\0\0\x05\0", 10);
  // Appends one 12-byte TIFF directory entry: tag and type as little-endian 16-bit values, a count
  // of one, then a little-endian 32-bit value.
  const auto entry = [&huge](uint16_t tag, uint16_t type, uint32_t value) {
    const char bytes[12] = {char(tag & 0xFF), char(tag >> 8), char(type), 0, 1, 0, 0, 0,
                            char(value & 0xFF), char((value >> 8) & 0xFF), char((value >> 16) & 0xFF), char(value >> 24)};
    huge.append(bytes, 12);
  };
  // Tags 256 and 257 are the TIFF image width and length; both are claimed as 100000.
  entry(256, 4, 100000);
  entry(257, 4, 100000);
  entry(258, 3, 8);
  entry(273, 4, 8);
  entry(279, 4, 16);
  // Four zero bytes end the directory with no next directory.
  huge += std::string(4, '\0');
  struct Case {
    std::string name, bytes;
    int pages;
    std::string error;
  };
  const Case cases[] = {
      {"page.pdf", sim::MakePageImage("pdf", 1, 0)->Bytes(), 0, "PDF"},
      {"cut.jpg", jpeg.substr(0, jpeg.size() / 2), 0, "truncated"},
      {"noise.jpg", "not a picture at all", 0, "not a JPEG"},
      {"huge.tif", huge, 1, "too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.Write(c.name, c.bytes);
    std::string countError, readError;
    EXPECT_EQ(RecognisablePageCount(path, countError), c.pages);
    EXPECT_FALSE(ReadPageImage(path, 0, readError));
    // When pages is 0 the reason is looked for in the count's message. Otherwise it is looked for
    // in the read's message, since the huge TIFF is counted as one page and refused only when
    // read.
    EXPECT_NE((c.pages ? readError : countError).find(c.error), std::string::npos) << countError << " / " << readError;
  }
  std::string error;
  // A path that does not exist must fail with a message too.
  EXPECT_FALSE(ReadPageImage((folder.Path() / "absent.jpg").string(), 0, error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
