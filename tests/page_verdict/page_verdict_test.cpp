// The page verdict: whole pages of each kind pass, cut or stand-in bodies fail, whatever the
// framing; files are judged the same way as memory.
#include "page_verdict/page_verdict.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "simulator/page_image.h"

namespace {

using page_verdict::Framing;
using page_verdict::JudgeBytes;
using page_verdict::JudgeFile;
using page_verdict::PageKind;

// padTo is passed to the simulator unchanged; the cases use 300000 for their padded bodies.
std::string SimPage(const std::string& format, std::uint64_t padTo = 0) {
  return sim::MakePageImage(format, 1, padTo)->Bytes();
}

// A small uncompressed grey TIFF built by hand, so byte order, BigTIFF and layout can vary.
struct TiffShape {
  bool bigEndian = false;
  bool big = false;
  bool directoryFirst = false;  // the directory before the strip rather than after it
  bool loop = false;            // the next-directory offset points back at the directory
};

// Lays out a header, one directory of nine single-value entries and a 64-byte strip, in either
// order; every number goes through put, so the byte-order flag changes every field together.
std::string MakeTiff(const TiffShape& shape) {
  const std::string strip(64, '\x80');  // 8 x 8 pixels, 8 bits
  // Writes the low size bytes of value, most significant first when bigEndian: 42 in 2 bytes gives
  // 00 2A big-endian and 2A 00 little-endian.
  const auto put = [&](std::string& out, std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i) {
      const int shift = shape.bigEndian ? (size - 1 - i) * 8 : i * 8;
      out += static_cast<char>((value >> shift) & 0xFF);
    }
  };
  const int offsetSize = shape.big ? 8 : 4;
  const std::uint64_t headerSize = shape.big ? 16 : 8;
  struct Tag { int tag, type; std::uint64_t value; };
  const int longType = shape.big ? 16 : 4;
  const std::uint64_t entries = 9;
  // Entry count, then entries, then the next-directory offset: 2 + 9 * 12 + 4 = 114 bytes in
  // classic TIFF, and 8 + 9 * 20 + 8 = 196 in BigTIFF.
  const std::uint64_t directorySize = (shape.big ? 8 : 2) + entries * (shape.big ? 20 : 12) + offsetSize;
  // With the directory first, the classic strip starts at 8 + 114 = 122; otherwise the strip
  // follows the header at 8 and the directory starts at 8 + 64 = 72.
  const std::uint64_t directoryAt = shape.directoryFirst ? headerSize : headerSize + strip.size();
  const std::uint64_t stripAt = shape.directoryFirst ? headerSize + directorySize : headerSize;
  const Tag tags[] = {{256, 3, 8}, {257, 3, 8}, {258, 3, 8}, {259, 3, 1}, {262, 3, 1},
                      {273, longType, stripAt}, {277, 3, 1}, {278, 3, 8}, {279, longType, strip.size()}};
  std::string head = shape.bigEndian ? "MM" : "II";
  // BigTIFF carries 43 instead of 42, then the 8 and the 0 written below, and then an 8-byte
  // first-directory offset.
  put(head, shape.big ? 43 : 42, 2);
  if (shape.big) {
    put(head, 8, 2);
    put(head, 0, 2);
  }
  put(head, directoryAt, offsetSize);
  std::string directory;
  put(directory, entries, shape.big ? 8 : 2);
  for (const Tag& t : tags) {
    put(directory, static_cast<std::uint64_t>(t.tag), 2);
    put(directory, static_cast<std::uint64_t>(t.type), 2);
    put(directory, 1, shape.big ? 8 : 4);
    // A value is stored left-justified in its field.
    std::string field;
    // The value is written at its type's width and then zero-filled to the field's width, so 8 as
    // a 2-byte value in big-endian classic TIFF becomes 00 08 00 00.
    put(field, t.value, t.type == 3 ? 2 : (t.type == 16 ? 8 : 4));
    field.resize(static_cast<std::size_t>(offsetSize), '\0');
    directory += field;
  }
  // A looping file points its next-directory offset back at its own directory; otherwise 0 ends
  // the chain.
  put(directory, shape.loop ? directoryAt : 0, offsetSize);
  return shape.directoryFirst ? head + directory + strip : head + strip + directory;
}

// A whole JPEG with a comment segment that holds an end-of-image marker in its payload.
std::string JpegWithMarkerInComment() {
  const std::string jpeg = SimPage("jpeg");
  const std::string comment = std::string("\xFF\xFE\x00\x06", 4) + std::string("x\xFF\xD9y", 4);
  // The comment segment goes right after the first two bytes, so it comes before every other
  // segment of the page.
  return jpeg.substr(0, 2) + comment + jpeg.substr(2);
}

// substr clamps, so a keep at or beyond the size returns the whole body.
std::string Cut(const std::string& bytes, std::size_t keep) { return bytes.substr(0, keep); }

// kind is checked even for bodies that fail, so a cut JPEG must still be reported as a JPEG.
struct Case {
  const char* name;
  std::string body;
  bool page;
  PageKind kind;
};

std::vector<Case> Cases() {
  const std::string jpeg = SimPage("jpeg");
  const std::string tiff = SimPage("tiff");
  const std::string pdf = SimPage("pdf");
  // Cutting this body at 12 keeps the end marker inside the comment, at bytes 7 and 8, plus three
  // bytes after it; that cut must fail, so the judge cannot stop at the first end marker it meets.
  const std::string jpegComment = JpegWithMarkerInComment();
  // Fields in order: bigEndian, big, directoryFirst, loop; this file ends with its strip, so
  // cutting one byte lands in the strip.
  const std::string tiffDirectoryFirst = MakeTiff({false, false, true, false});
  // MakeTiff({}) is 8 + 64 + 114 = 186 bytes with its directory last, so cutting 6 bytes lands in
  // the directory; the big-endian directory-first BigTIFF is 16 + 196 + 64 = 276 bytes, so cutting
  // 10 lands in its strip.
  return {
      {"whole JPEG", jpeg, true, PageKind::jpeg},
      {"JPEG padded inside its segments", SimPage("jpeg", 300000), true, PageKind::jpeg},
      {"JPEG with zero padding after its end", jpeg + std::string(1000, '\0'), true, PageKind::jpeg},
      {"JPEG with fill bytes after its end", jpeg + std::string(17, '\xFF'), true, PageKind::jpeg},
      {"JPEG with an end marker inside a comment", jpegComment, true, PageKind::jpeg},
      {"whole TIFF from the simulator", tiff, true, PageKind::tiff},
      {"TIFF padded after its data", SimPage("tiff", 300000), true, PageKind::tiff},
      {"little-endian TIFF", MakeTiff({}), true, PageKind::tiff},
      {"big-endian TIFF", MakeTiff({true, false, false, false}), true, PageKind::tiff},
      {"big-endian TIFF, directory first", MakeTiff({true, false, true, false}), true, PageKind::tiff},
      {"BigTIFF", MakeTiff({false, true, false, false}), true, PageKind::tiff},
      {"big-endian BigTIFF", MakeTiff({true, true, true, false}), true, PageKind::tiff},
      {"whole PDF", pdf, true, PageKind::pdf},
      {"PDF padded inside", SimPage("pdf", 300000), true, PageKind::pdf},
      {"PDF with white space after %%EOF", pdf + "\r\n \n", true, PageKind::pdf},

      {"JPEG cut in half", Cut(jpeg, jpeg.size() / 2), false, PageKind::jpeg},
      {"JPEG without its end marker", Cut(jpeg, jpeg.size() - 2), false, PageKind::jpeg},
      {"JPEG cut inside its end marker", Cut(jpeg, jpeg.size() - 1), false, PageKind::jpeg},
      {"JPEG cut in its headers", Cut(jpeg, 40), false, PageKind::jpeg},
      {"JPEG cut after the end marker inside a comment", Cut(jpegComment, 12), false, PageKind::jpeg},
      {"JPEG start marker alone", std::string("\xFF\xD8\xFF", 3), false, PageKind::jpeg},
      {"padded JPEG cut in its padding", Cut(SimPage("jpeg", 300000), 150000), false, PageKind::jpeg},
      {"TIFF cut in half", Cut(tiff, tiff.size() / 2), false, PageKind::tiff},
      {"TIFF cut in its directory", Cut(MakeTiff({}), MakeTiff({}).size() - 6), false, PageKind::tiff},
      {"TIFF cut in its strip", Cut(tiffDirectoryFirst, tiffDirectoryFirst.size() - 1), false, PageKind::tiff},
      {"TIFF header alone", Cut(MakeTiff({}), 8), false, PageKind::tiff},
      {"TIFF whose directories loop", MakeTiff({false, false, false, true}), false, PageKind::tiff},
      {"BigTIFF cut in its strip", Cut(MakeTiff({false, true, true, false}), MakeTiff({false, true, true, false}).size() - 10), false, PageKind::tiff},
      {"PDF cut in half", Cut(pdf, pdf.size() / 2), false, PageKind::pdf},
      {"PDF cut inside %%EOF", Cut(pdf, pdf.find_last_of('E') + 1), false, PageKind::pdf},
      {"empty body", "", false, PageKind::none},
      {"JSON", R"({"Status": {"State": "Scanning"}})", false, PageKind::none},
      {"HTML", "<html><body>OK</body></html>", false, PageKind::none},
      {"plain text", "Service busy, try again", false, PageKind::none},
  };
}

TEST(PageVerdict, JudgesEachBodyTheSameInMemoryAndInAFileWhateverTheFraming) {
  // The process id keeps concurrent runs of this test from sharing one file.
  const auto dir = std::filesystem::temp_directory_path() / ("page_verdict_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / "body";
  for (const Case& c : Cases()) {
    {
      // The inner scope closes the stream, flushing the body before JudgeFile reads it, and trunc
      // drops the longer body of any earlier case.
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out.write(c.body.data(), static_cast<std::streamsize>(c.body.size()));
    }
    // Each body must get the same verdict under all three framings.
    for (Framing framing : {Framing::length, Framing::chunked, Framing::closed}) {
      SCOPED_TRACE(std::string(c.name) + ", framing " + page_verdict::FramingName(framing));
      const auto memory = JudgeBytes(c.body, framing);
      const auto onDisk = JudgeFile(file.string(), framing);
      EXPECT_EQ(memory.isPage, c.page) << memory.why;
      EXPECT_EQ(onDisk.isPage, c.page) << onDisk.why;
      EXPECT_EQ(memory.kind, c.kind);
      // bytes reports how much of the file was judged, and for every case it equals the body's
      // length, failures included.
      EXPECT_EQ(onDisk.bytes, c.body.size());
      // A passing page gives an empty why, and a failing one gives a reason.
      EXPECT_EQ(memory.why.empty(), c.page) << memory.why;  // a failure always says why
    }
  }
  std::filesystem::remove_all(dir);
}

TEST(PageVerdict, ACutUnderAClosedConnectionSaysSo) {
  const std::string jpeg = SimPage("jpeg");
  // Only the closed framing adds a mention of the closed connection; the same cut under length
  // framing must not mention it.
  const auto closed = JudgeBytes(Cut(jpeg, jpeg.size() / 2), Framing::closed);
  EXPECT_FALSE(closed.isPage);
  EXPECT_NE(closed.why.find("connection closed"), std::string::npos) << closed.why;
  EXPECT_EQ(JudgeBytes(Cut(jpeg, jpeg.size() / 2), Framing::length).why.find("connection closed"), std::string::npos);
}

TEST(PageVerdict, AFileThatCannotBeReadIsNoPage) {
  // The folder does not exist, so the file cannot be opened.
  const auto verdict = JudgeFile("/nonexistent-folder-of-page-verdict/body", Framing::length);
  EXPECT_FALSE(verdict.isPage);
  EXPECT_FALSE(verdict.why.empty());
}

}  // namespace
