/*
 * Fits a size into a box, and shrinks a picture by averaging areas. AreaScaler works out up front
 * which source columns and rows feed each target pixel. It then takes rows in any order through
 * AddRgbRow or AddGreyRow, skipping unwanted and repeated rows, and Finish divides the sums.
 * Source rows are never stored, only per-pixel sums.
 */
#include "page_thumbnails/rgb_image.h"

#include <algorithm>
#include <cmath>

namespace page_thumbnails {

// Example: 2480 by 3508 into 212 by 300 keeps the full width, since 3508 x 212 <= 300 x 2480, and
// gets round(299.88) = 300 rows. A zero or negative source size yields the whole box.
BoxSize FitInside(long long width, long long height, BoxSize box) {
  const int boxWidth = std::max(1, box.width);
  const int boxHeight = std::max(1, box.height);
  if (width <= 0 || height <= 0) return {boxWidth, boxHeight};
  // Full width unless that makes it too tall.
  if (static_cast<double>(height) * boxWidth <= static_cast<double>(boxHeight) * width) {
    const double scaled = std::round(static_cast<double>(height) * boxWidth / width);
    return {boxWidth, static_cast<int>(std::clamp(scaled, 1.0, static_cast<double>(boxHeight)))};
  }
  const double scaled = std::round(static_cast<double>(width) * boxHeight / height);
  return {static_cast<int>(std::clamp(scaled, 1.0, static_cast<double>(boxWidth))), boxHeight};
}

namespace {

// The source span [start, end) that target index t covers; one source item at least.
void Span(long long source, long long target, long long t, int& start, int& end) {
  // 10 source items into 3 targets give [0,3), [3,6) and [6,10). A larger target shares items: 2
  // into 3 gives [0,1), [0,1), [1,2).
  start = static_cast<int>(t * source / target);
  end = std::max(start + 1, static_cast<int>((t + 1) * source / target));
}

}  // namespace

AreaScaler::AreaScaler(int sourceWidth, int sourceHeight, BoxSize target, int rowLimit)
    : sourceWidth_(std::max(1, sourceWidth)),
      sourceHeight_(std::max(1, sourceHeight)),
      target_{std::max(1, target.width), std::max(1, target.height)},
      firstTargetRow_(sourceHeight_, -1),
      targetRowsOf_(sourceHeight_, 0),
      columnStart_(target_.width),
      columnEnd_(target_.width),
      rowsIn_(target_.height, 0),
      sums_(static_cast<std::size_t>(target_.width) * target_.height * 3, 0),
      rowSums_(static_cast<std::size_t>(target_.width) * 3, 0) {
  for (int tx = 0; tx < target_.width; ++tx) Span(sourceWidth_, target_.width, tx, columnStart_[tx], columnEnd_[tx]);
  for (int ty = 0; ty < target_.height; ++ty) {
    int start = 0, end = 0;
    Span(sourceHeight_, target_.height, ty, start, end);
    const int span = end - start;
    // Over the limit, a span is sampled at the centres of equal parts. A span of 20 with limit 8
    // takes offsets 1, 3, 6, 8, 11, 13, 16 and 18.
    const int picks = (rowLimit > 0 && span > rowLimit) ? rowLimit : span;
    for (int i = 0; i < picks; ++i) {
      const int y = picks == span ? start + i : start + static_cast<int>((2LL * i + 1) * span / (2LL * picks));
      if (firstTargetRow_[y] < 0) firstTargetRow_[y] = ty;
      ++targetRowsOf_[y];
    }
  }
  for (int y = 0; y < sourceHeight_; ++y) {
    if (firstTargetRow_[y] >= 0) {
      ++rowsMissing_;
      lastWanted_ = y;
    }
  }
}

bool AreaScaler::WantsRow(int y) const {
  return y >= 0 && y < sourceHeight_ && firstTargetRow_[y] >= 0 && targetRowsOf_[y] > 0;
}

void AreaScaler::AddRowSums(int y) {
  // Each wanted row counts once, whoever hands it in again.
  const int first = firstTargetRow_[y];
  const int count = targetRowsOf_[y];
  targetRowsOf_[y] = 0;
  --rowsMissing_;
  // The target rows sharing one source row are consecutive, because spans only move forward.
  for (int ty = first; ty < first + count; ++ty) {
    std::uint64_t* row = sums_.data() + static_cast<std::size_t>(ty) * target_.width * 3;
    for (std::size_t i = 0; i < rowSums_.size(); ++i) row[i] += rowSums_[i];
    ++rowsIn_[ty];
  }
}

void AreaScaler::AddRgbRow(int y, const std::uint8_t* rgb) {
  if (!WantsRow(y)) return;
  for (int tx = 0; tx < target_.width; ++tx) {
    std::uint64_t r = 0, g = 0, b = 0;
    for (int x = columnStart_[tx]; x < columnEnd_[tx]; ++x) {
      r += rgb[3 * x];
      g += rgb[3 * x + 1];
      b += rgb[3 * x + 2];
    }
    rowSums_[3 * tx] = r;
    rowSums_[3 * tx + 1] = g;
    rowSums_[3 * tx + 2] = b;
  }
  AddRowSums(y);
}

void AreaScaler::AddGreyRow(int y, const std::uint8_t* grey) {
  if (!WantsRow(y)) return;
  for (int tx = 0; tx < target_.width; ++tx) {
    std::uint64_t sum = 0;
    for (int x = columnStart_[tx]; x < columnEnd_[tx]; ++x) sum += grey[x];
    rowSums_[3 * tx] = rowSums_[3 * tx + 1] = rowSums_[3 * tx + 2] = sum;
  }
  AddRowSums(y);
}

RgbImage AreaScaler::Finish() const {
  RgbImage image(target_.width, target_.height);
  for (int ty = 0; ty < target_.height; ++ty) {
    for (int tx = 0; tx < target_.width; ++tx) {
      const std::uint64_t count = static_cast<std::uint64_t>(rowsIn_[ty]) * (columnEnd_[tx] - columnStart_[tx]);
      const std::uint64_t* sum = sums_.data() + (static_cast<std::size_t>(ty) * target_.width + tx) * 3;
      std::uint8_t* out = image.At(tx, ty);
      // Takes the rounded mean over rows-in x span-width samples: a sum of 1530 over 12 samples
      // gives (1530 + 6) / 12 = 128. A target row that received no rows stays black.
      for (int c = 0; c < 3; ++c) out[c] = count ? static_cast<std::uint8_t>((sum[c] + count / 2) / count) : 0;
    }
  }
  return image;
}

}  // namespace page_thumbnails
