#pragma once
// A PDF page that shows one image XObject over the whole page, sized from the image's
// resolution.
#include <string>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

namespace job_pdf {

// The image's own resolution where it is one a page could have been scanned at, else the
// scan's, else 300 dpi.
double ChooseDpi(double ownDpi, int scanDpi);

// A page's size in its own units, and how many points one unit is (1 but for pages larger
// than a PDF reader takes in points).
struct PageSize {
  double width = 0;
  double height = 0;
  double userUnit = 1;
};

// The page of an image of width x height pixels at the given resolutions: at least 3 units on
// each side (the image scaled up, its shape kept), at most 14,400, larger pages in user units.
PageSize ImagePageSize(long width, long height, double dpiX, double dpiY);

// Adds a page of that size drawing `image` across it, followed by `moreContent` (operators in
// the page's units, origin bottom left) that may use the fonts of `moreFonts`.
void AddImagePage(QPDF& pdf, QPDFObjectHandle image, const PageSize& size, const std::string& moreContent = "",
                  QPDFObjectHandle moreFonts = QPDFObjectHandle::newNull());

}  // namespace job_pdf
