#include "job_pdf/image_page.h"

#include <algorithm>
#include <cmath>

#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QUtil.hh>

namespace job_pdf {

namespace {

// What PDF readers take for a page side, in units, and for one unit, in points.
constexpr double kSmallestSide = 3;
constexpr double kLargestSide = 14400;
constexpr double kLargestUserUnit = 75000;

// Beyond these no page was scanned: a resolution out here is a fault in the file.
constexpr double kLowestDpi = 10;
constexpr double kHighestDpi = 100000;

bool Plausible(double dpi) { return std::isfinite(dpi) && dpi >= kLowestDpi && dpi <= kHighestDpi; }

QPDFObjectHandle Number(double value) { return QPDFObjectHandle::newReal(QUtil::double_to_string(value, 4)); }

}  // namespace

double ChooseDpi(double ownDpi, int scanDpi) {
  if (Plausible(ownDpi)) return ownDpi;
  if (Plausible(scanDpi)) return scanDpi;
  return 300;
}

PageSize ImagePageSize(long width, long height, double dpiX, double dpiY) {
  PageSize size;
  size.width = width * 72.0 / dpiX;
  size.height = height * 72.0 / dpiY;
  const double grow = kSmallestSide / std::min(size.width, size.height);
  if (grow > 1) {
    size.width *= grow;
    size.height *= grow;
  }
  const double largest = std::max(size.width, size.height);
  if (largest > kLargestSide) {
    size.userUnit = std::min(std::ceil(largest / kLargestSide * 1000) / 1000, kLargestUserUnit);
    size.width /= size.userUnit;
    size.height /= size.userUnit;
  }
  // Only an image thousands of times longer than wide gets here: the page keeps to what
  // readers take, the image is stretched.
  size.width = std::clamp(size.width, kSmallestSide, kLargestSide);
  size.height = std::clamp(size.height, kSmallestSide, kLargestSide);
  return size;
}

void AddImagePage(QPDF& pdf, QPDFObjectHandle image, const PageSize& size, const std::string& moreContent,
                  QPDFObjectHandle moreFonts) {
  const std::string ws = QUtil::double_to_string(size.width, 4);
  const std::string hs = QUtil::double_to_string(size.height, 4);
  QPDFObjectHandle contents =
      QPDFObjectHandle::newStream(&pdf, "q " + ws + " 0 0 " + hs + " 0 0 cm /Im0 Do Q\n" + moreContent);
  QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
  page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
  page.replaceKey("/MediaBox", QPDFObjectHandle::newArray({QPDFObjectHandle::newInteger(0),
                                                           QPDFObjectHandle::newInteger(0), Number(size.width),
                                                           Number(size.height)}));
  if (size.userUnit != 1) page.replaceKey("/UserUnit", Number(size.userUnit));
  QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
  xobjects.replaceKey("/Im0", image);
  QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
  resources.replaceKey("/XObject", xobjects);
  if (moreFonts.isDictionary()) resources.replaceKey("/Font", moreFonts);
  page.replaceKey("/Resources", resources);
  page.replaceKey("/Contents", contents);
  QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
}

}  // namespace job_pdf
