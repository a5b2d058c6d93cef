/*
 * Decides what happens to a downloaded image's part file. A claim problem, a file error or a
 * rejecting page verdict discards it; otherwise it is committed over the image path.
 */
#include "probex/image_save.h"

#include "durable_files/part_file.h"
#include "page_verdict/page_verdict.h"

namespace probex {

ImageSave KeepImageIfWhole(const scanner_api::HttpReply& reply, const std::string& imagePath,
                           const std::string& claimProblem, std::string& problem) {
  // A claim problem wins over a file error in the reported text; either way the part file is
  // dropped.
  if (!claimProblem.empty() || !reply.fileError.empty()) {
    problem = !claimProblem.empty() ? claimProblem : reply.fileError;
    durable_files::DiscardPartFile(reply.bodyFilePath);
    return ImageSave::notWritten;
  }
  // With no part file there is nothing to judge or keep.
  if (reply.bodyFilePath.empty()) return ImageSave::notAPage;
  if (!page_verdict::JudgeFile(reply.bodyFilePath, reply.framing).isPage) {
    durable_files::DiscardPartFile(reply.bodyFilePath);
    return ImageSave::notAPage;
  }
  const durable_files::Placement placed =
      durable_files::CommitFile(reply.bodyFilePath, imagePath, durable_files::IfTaken::Replace);
  // A failed commit reports the placement's own error text as the problem.
  if (!placed.durable) {
    problem = placed.error;
    return ImageSave::notWritten;
  }
  return ImageSave::saved;
}

}  // namespace probex
