#pragma once
// A PDF page that shows one image XObject over the whole page, sized from the image's
// resolution.
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

namespace job_pdf {

// The image's own resolution where it has one, else the scan's, else 300 dpi.
double ChooseDpi(double ownDpi, int scanDpi);

// Adds a page of width x height pixels at the given resolutions, drawing `image` across it.
void AddImagePage(QPDF& pdf, QPDFObjectHandle image, long width, long height, double dpiX, double dpiY);

}  // namespace job_pdf
