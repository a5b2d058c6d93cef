#include "simulator/pdf_page.h"

#include <cstdio>
#include <string>
#include <vector>

namespace sim {

namespace {

std::string PageContent(long pageNumber) {
  std::string c = "0.8 G 4 w 2 2 608 788 re S\n";
  c += "BT /F1 40 Tf 72 700 Td (Page " + std::to_string(pageNumber) + ") Tj ET\n";
  c += "0.6 g\n";
  int line = 0;
  for (int y = 640; y > 80; y -= 26, ++line) {
    const long spread = (pageNumber * 37 + line * 53) % 131;
    const long width = (line % 7 == 6) ? 160 + spread : 330 + spread;
    c += "72 " + std::to_string(y) + " " + std::to_string(width) + " 9 re f\n";
  }
  return c;
}

std::string XrefEntry(uint64_t offset) {
  char entry[24];
  std::snprintf(entry, sizeof entry, "%010llu 00000 n \n", static_cast<unsigned long long>(offset));
  return entry;
}

struct PdfParts {
  std::string head;  // up to and including the padding stream's "stream\n"
  std::string tail;  // from the padding stream's end to "%%EOF"
};

std::string StreamObject(const std::string& dictionaryEntries, const std::string& data) {
  return "<< " + dictionaryEntries + "/Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// The objects of a page that shows "Page N" in Helvetica and bars for lines of text.
std::vector<std::string> BarsPageObjects(long pageNumber) {
  return {"<< /Type /Catalog /Pages 2 0 R >>",
          "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
          "/Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
          "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
          StreamObject("", PageContent(pageNumber))};
}

// The objects of a page that is one scanned picture filling a letter-size sheet, as a scanner
// writes PDF: the JPEG's bytes as they are.
std::vector<std::string> ScannedPageObjects(const std::string& jpeg, int width, int height) {
  const std::string picture = "/Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
                              std::to_string(height) +
                              " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode ";
  return {"<< /Type /Catalog /Pages 2 0 R >>",
          "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
          "/Resources << /XObject << /Im1 4 0 R >> >> /Contents 5 0 R >>",
          StreamObject(picture, jpeg),
          StreamObject("", "q 612 0 0 792 0 0 cm /Im1 Do Q")};
}

// `padding` < 0: no padding object at all.
PdfParts Build(const std::vector<std::string>& objects, long long padding) {
  std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<uint64_t> offsets;
  for (const std::string& body : objects) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  }

  PdfParts parts;
  uint64_t tailStart = 0;
  if (padding >= 0) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(offsets.size()) + " 0 obj\n<< /Length " + std::to_string(padding) + " >>\nstream\n";
    parts.head = pdf;
    pdf = "\nendstream\nendobj\n";
    tailStart = parts.head.size() + static_cast<uint64_t>(padding);
  }
  const uint64_t xrefOffset = tailStart + pdf.size();
  pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  for (uint64_t o : offsets) pdf += XrefEntry(o);
  pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xrefOffset) + "\n%%EOF\n";
  parts.tail = pdf;
  return parts;
}

// Padding, when asked for, is an unreferenced stream object before the cross-reference table.
std::shared_ptr<const ImageLayout> PaddedPdf(const std::vector<std::string>& objects, uint64_t padTo) {
  PdfParts plain = Build(objects, -1);
  if (padTo <= plain.tail.size()) return std::make_shared<ImageLayout>(std::move(plain.tail));

  // The lengths written into the file grow with the padding; settle on a padding that
  // reaches the target.
  long long padding = static_cast<long long>(padTo - plain.tail.size());
  PdfParts parts = Build(objects, padding);
  while (parts.head.size() + padding + parts.tail.size() > padTo && padding > 0) {
    const uint64_t over = parts.head.size() + padding + parts.tail.size() - padTo;
    const long long next = padding > static_cast<long long>(over) ? padding - static_cast<long long>(over) : 0;
    PdfParts trial = Build(objects, next);
    if (trial.head.size() + next + trial.tail.size() < padTo) break;
    padding = next;
    parts = std::move(trial);
  }
  return std::make_shared<ImageLayout>(std::move(parts.head), static_cast<uint64_t>(padding),
                                       FillPaddingText, std::move(parts.tail));
}

}  // namespace

std::shared_ptr<const ImageLayout> PdfPage(long pageNumber, uint64_t padTo) {
  return PaddedPdf(BarsPageObjects(pageNumber), padTo);
}

std::shared_ptr<const ImageLayout> ScannedPdfPage(const std::string& jpeg, int width, int height, uint64_t padTo) {
  return PaddedPdf(ScannedPageObjects(jpeg, width, height), padTo);
}

}  // namespace sim
