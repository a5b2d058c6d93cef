#pragma once
// "Get 1 Image" keeps a reply's body under the image's name only when it is the whole page:
// the body goes to IMAGE.part, and the page verdict decides whether it becomes IMAGE.
#include <string>

#include "scanner_api/http_transport.h"

namespace probex {

// The file the body streams into before it is judged.
std::string ImagePartPath(const std::string& imagePath);

enum class ImageSave { saved, notAPage, notWritten };

// For a 200 whose body went to its part file: a whole page replaces any file under
// `imagePath`; anything else leaves no file behind. `problem` says why a page was not written.
ImageSave KeepImageIfWhole(const scanner_api::HttpReply& reply, const std::string& imagePath, std::string& problem);

}  // namespace probex
