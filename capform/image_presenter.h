#pragma once
// Shows an image fetched by "Get Image": the bytes go, as received, into a file of the
// process's temporary folder that the desktop's default viewer opens.
#include <string>

#include "scanner_api/rest_request.h"

class wxWindow;

namespace capform {

class ImagePresenter {
 public:
  enum class Kind { Image, Pdf, Unknown };

  // What the bytes are, and for an image the extension of its decoder ("jpg", "tif", "png"...).
  static Kind Classify(const std::string& bytes, std::string& extension);
  // Hands the image to the viewer, or tells the user in a message box why it cannot.
  static void Show(wxWindow* parent, long imageNumber, const scanner_api::RestResponse& response);
};

}  // namespace capform
