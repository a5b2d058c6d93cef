#pragma once
// Small RGB pictures and the one scaler every page format goes through.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace page_thumbnails {

struct BoxSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const BoxSize&, const BoxSize&) = default;
};

// 8-bit RGB, rows top to bottom, no padding between rows.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 3

  RgbImage() = default;
  RgbImage(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 3) {}
  std::uint8_t* At(int x, int y) { return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 3; }
  const std::uint8_t* At(int x, int y) const {
    return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 3;
  }
};

// The largest size with the proportions of width x height that fits in `box`, never below 1 x 1.
BoxSize FitInside(long long width, long long height, BoxSize box);

// Scales a picture handed to it row by row, top to bottom, to a target size: each target pixel
// is the mean of the source pixels it covers (the nearest one when enlarging). With a row
// limit, at most that many evenly spread source rows count for each target row, so a reader
// may pass over the others.
class AreaScaler {
 public:
  AreaScaler(int sourceWidth, int sourceHeight, BoxSize target, int rowLimit = 0);

  int SourceWidth() const { return sourceWidth_; }
  int SourceHeight() const { return sourceHeight_; }
  // Whether row y counts; rows that do not may be passed over or handed in all the same.
  bool WantsRow(int y) const;
  // The last row that counts: nothing below it needs reading.
  int LastWantedRow() const { return lastWanted_; }
  void AddRgbRow(int y, const std::uint8_t* rgb);
  void AddGreyRow(int y, const std::uint8_t* grey);
  // True once every wanted row has been handed in.
  bool Complete() const { return rowsMissing_ == 0; }
  RgbImage Finish() const;

 private:
  void AddRowSums(int y);

  int sourceWidth_;
  int sourceHeight_;
  BoxSize target_;
  std::vector<int> firstTargetRow_;  // per source row: the first target row it counts for, -1: none
  std::vector<int> targetRowsOf_;    // per source row: how many target rows it counts for
  std::vector<int> columnStart_;     // per target column: first source column, and one past the last
  std::vector<int> columnEnd_;
  std::vector<std::uint32_t> rowsIn_;   // per target row: source rows added
  std::vector<std::uint64_t> sums_;     // per target pixel and channel
  std::vector<std::uint64_t> rowSums_;  // one source row summed per target column
  int lastWanted_ = -1;
  long long rowsMissing_ = 0;
};

}  // namespace page_thumbnails
