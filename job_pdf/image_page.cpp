#include "job_pdf/image_page.h"

#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QUtil.hh>

namespace job_pdf {

double ChooseDpi(double ownDpi, int scanDpi) {
  if (ownDpi > 0) return ownDpi;
  if (scanDpi > 0) return scanDpi;
  return 300;
}

void AddImagePage(QPDF& pdf, QPDFObjectHandle image, long width, long height, double dpiX, double dpiY) {
  const double w = width * 72.0 / dpiX;
  const double h = height * 72.0 / dpiY;
  const std::string ws = QUtil::double_to_string(w, 4);
  const std::string hs = QUtil::double_to_string(h, 4);
  QPDFObjectHandle contents = QPDFObjectHandle::newStream(&pdf, "q " + ws + " 0 0 " + hs + " 0 0 cm /Im0 Do Q\n");
  QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
  page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
  page.replaceKey("/MediaBox", QPDFObjectHandle::newArray({QPDFObjectHandle::newInteger(0),
                                                           QPDFObjectHandle::newInteger(0),
                                                           QPDFObjectHandle::newReal(ws), QPDFObjectHandle::newReal(hs)}));
  QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
  xobjects.replaceKey("/Im0", image);
  QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
  resources.replaceKey("/XObject", xobjects);
  page.replaceKey("/Resources", resources);
  page.replaceKey("/Contents", contents);
  QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
}

}  // namespace job_pdf
