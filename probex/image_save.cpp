#include "probex/image_save.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "page_verdict/page_verdict.h"

namespace probex {

std::string ImagePartPath(const std::string& imagePath) { return imagePath + ".part"; }

ImageSave KeepImageIfWhole(const scanner_api::HttpReply& reply, const std::string& imagePath, std::string& problem) {
  if (!reply.fileError.empty()) {
    problem = reply.fileError;
    return ImageSave::notWritten;
  }
  if (reply.bodyFilePath.empty()) return ImageSave::notAPage;
  if (!page_verdict::JudgeFile(reply.bodyFilePath, reply.framing).isPage) {
    std::remove(reply.bodyFilePath.c_str());
    return ImageSave::notAPage;
  }
  if (std::rename(reply.bodyFilePath.c_str(), imagePath.c_str()) != 0) {
    problem = std::strerror(errno);
    std::remove(reply.bodyFilePath.c_str());
    return ImageSave::notWritten;
  }
  return ImageSave::saved;
}

}  // namespace probex
