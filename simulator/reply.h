#pragma once
// One answer of the simulated device, before any fault bends it.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "simulator/image_layout.h"

namespace sim {

struct Reply {
  int status = 200;
  std::optional<std::string> contentType = "application/json";  // nullopt: no header at all
  std::string body;
  std::shared_ptr<const ImageLayout> image;  // when set, the body is this image, streamed
  std::vector<std::pair<std::string, std::string>> headers;
  long pageToRender = 0;  // the device renders this page into `image` once its lock is released
  int pageDpi = 0;        // ... at this resolution

  size_t BodySize() const { return image ? image->Size() : body.size(); }
};

}  // namespace sim
