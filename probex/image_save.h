#pragma once
// "Get 1 Image" keeps a reply's body under the image's name only when it is the whole page:
// the body goes to a part file claimed through the files room, and the page verdict decides
// whether it becomes IMAGE.
#include <string>

#include "scanner_api/http_transport.h"

namespace probex {

enum class ImageSave { saved, notAPage, notWritten };

// For a 200 whose body went to its part file: a whole page replaces any file under
// `imagePath`, synced; anything else leaves no file behind. `claimProblem` is why no part file
// could be made (the body then stayed in memory); `problem` says why a page was not written.
ImageSave KeepImageIfWhole(const scanner_api::HttpReply& reply, const std::string& imagePath,
                           const std::string& claimProblem, std::string& problem);

}  // namespace probex
